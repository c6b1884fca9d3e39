#include "kelvane-ui/widget/constructors.hpp"

#include <array>
#include <variant>

namespace kelvane_ui {

namespace {

// The toolkit's kinds, in their places in `WidgetKind` before the kind from
// outside.
constexpr std::size_t own_kinds = custom_kind_index;
static_assert(std::variant_size_v<WidgetKind> == own_kinds + 1);

const std::array<kelvane_core::uuid::Uuid, own_kinds>& own_uuids() {
    static const std::array<kelvane_core::uuid::Uuid, own_kinds> uuids = [] {
        constexpr std::array<std::string_view, own_kinds> texts{
            "f9ed93be-c680-4f9d-b1f0-4e7d21a7ee06",  // canvas
            "2fa49dd2-1821-4f4c-abd0-66fb2a6d8708",  // text
            "f776f83a-7f07-4b0b-894c-0b4ae8957059",  // border
            "24081020-b825-41fa-aa7d-98e244359794",  // image
            "d72a9c32-36dc-4d9e-a0a8-7bac529c0f1b",  // grid
            "3f0c4d3c-72e8-46ed-a1a8-cdc6786dfec5",  // button
            "60fc211c-f599-4bdc-8ef0-929d4e051f05",  // scroll bar
        };
        std::array<kelvane_core::uuid::Uuid, own_kinds> parsed{};
        for (std::size_t i = 0; i < own_kinds; ++i) parsed[i] = *kelvane_core::uuid::Uuid::parse(texts[i]);
        return parsed;
    }();
    return uuids;
}

template <std::size_t I>
WidgetConstructor own_constructor() {
    return WidgetConstructor{[] {
                                 Widget w;
                                 w.kind.emplace<I>();
                                 return w;
                             },
                             {},
                             {},
                             widget_assembly};
}

}  // namespace

kelvane_core::uuid::Uuid widget_kind_uuid(const WidgetKind& kind) {
    if (const auto* custom = std::get_if<widget_kind::Custom>(&kind)) return custom->kind_uuid();
    return own_uuids()[kind.index()];
}

void register_built_in_widgets(WidgetConstructorContainer& constructors) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (constructors.add(own_uuids()[I], own_constructor<I>()), ...);
    }
    (std::make_index_sequence<own_kinds>{});
}

std::shared_ptr<WidgetConstructorContainer> make_widget_constructors() {
    auto constructors = std::make_shared<WidgetConstructorContainer>();
    register_built_in_widgets(*constructors);
    return constructors;
}

}  // namespace kelvane_ui
