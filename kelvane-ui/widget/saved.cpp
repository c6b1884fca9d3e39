// The toolkit's visitor form: widgets, their kinds, brushes, texts and the
// tree, and the check a tree read from outside passes before it is used.

#include <fmt/format.h>

#include "kelvane-core/visitor/containers.hpp"
#include "kelvane-core/visitor/pool.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-ui/draw/saved.hpp"
#include "kelvane-ui/widget/constructors.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace kv = kelvane_core::visitor;

namespace kelvane_core::visitor {

// Regions of plain records: each opens its region and visits its members
// in order.
#define KELVANE_UI_RECORD(Type, ...)                                               \
    template <>                                                                    \
    struct Visit<Type> {                                                           \
        static VisitResult visit(Type& value, std::string_view name, Visitor& v) { \
            auto region = v.enter_region(name);                                    \
            if (!region) return fail(std::move(region.error()));                   \
            return members(value, v);                                              \
        }                                                                          \
        static VisitResult members(Type& value, Visitor& v) {                      \
            VisitResult r;                                                         \
            __VA_ARGS__                                                            \
            return r;                                                              \
        }                                                                          \
    };
#define KELVANE_UI_MEMBER(member, label) \
    if (r = visitor::visit(value.member, label, v); !r) return r;

KELVANE_UI_RECORD(kelvane_ui::TextShadow,
                  KELVANE_UI_MEMBER(enabled, "Enabled") KELVANE_UI_MEMBER(brush, "Brush")
                      KELVANE_UI_MEMBER(dilation, "Dilation") KELVANE_UI_MEMBER(offset, "Offset"))
KELVANE_UI_RECORD(kelvane_ui::TextRun,
                  KELVANE_UI_MEMBER(begin, "Begin") KELVANE_UI_MEMBER(end, "End")
                      KELVANE_UI_MEMBER(font, "Font") KELVANE_UI_MEMBER(font_size, "FontSize")
                          KELVANE_UI_MEMBER(brush, "Brush") KELVANE_UI_MEMBER(shadow, "Shadow"))
KELVANE_UI_RECORD(kelvane_ui::widget_kind::Border,
                  KELVANE_UI_MEMBER(stroke, "Stroke") KELVANE_UI_MEMBER(corner_radius, "CornerRadius"))
KELVANE_UI_RECORD(kelvane_ui::widget_kind::Image,
                  KELVANE_UI_MEMBER(texture, "Texture") KELVANE_UI_MEMBER(uv_rect, "UvRect")
                      KELVANE_UI_MEMBER(material, "Material"))
KELVANE_UI_RECORD(kelvane_ui::widget_kind::Grid,
                  KELVANE_UI_MEMBER(rows, "Rows") KELVANE_UI_MEMBER(columns, "Columns"))
KELVANE_UI_RECORD(kelvane_ui::widget_kind::Button,
                  KELVANE_UI_MEMBER(content, "Content") KELVANE_UI_MEMBER(stroke, "Stroke"))
KELVANE_UI_RECORD(kelvane_ui::widget_kind::ScrollBar,
                  KELVANE_UI_MEMBER(minimum, "Minimum") KELVANE_UI_MEMBER(maximum, "Maximum")
                      KELVANE_UI_MEMBER(step, "Step") KELVANE_UI_MEMBER(value, "Value")
                          KELVANE_UI_MEMBER(step_button_width, "StepButtonWidth")
                              KELVANE_UI_MEMBER(decrease, "Decrease") KELVANE_UI_MEMBER(increase, "Increase")
                                  KELVANE_UI_MEMBER(thumb, "Thumb"))

template <>
struct Visit<kelvane_ui::GridLength> {
    static VisitResult visit(kelvane_ui::GridLength& value, std::string_view name, Visitor& v) {
        auto region = v.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        auto kind = static_cast<std::uint8_t>(value.kind);
        if (auto r = visit_field(kind, "Kind", v); !r) return r;
        if (kind > 2) return fail(VisitError::user(fmt::format("Unknown grid length kind {}", kind)));
        value.kind = static_cast<kelvane_ui::GridLength::Kind>(kind);
        return visitor::visit(value.value, "Value", v);
    }
};

// A text stores its characters as UTF-8 and its settings; what the layout
// made is made again.
template <>
struct Visit<kelvane_ui::widget_kind::Text> {
    static VisitResult visit(kelvane_ui::widget_kind::Text& value, std::string_view name, Visitor& v) {
        auto region = v.enter_region(name);
        if (!region) return fail(std::move(region.error()));
        auto& f = value.formatted;
        std::string text = f.text();
        VisitResult r;
        if (r = visitor::visit(text, "Text", v); !r) return r;
        if (r = f.font.visit("Font", v); !r) return r;
        if (r = visitor::visit(f.font_size, "FontSize", v); !r) return r;
        if (auto size = kelvane_ui::checked_font_size(f.font_size); !size && v.is_reading())
            return fail(VisitError::user(size.error()));
        if (r = visitor::visit(f.brush, "Brush", v); !r) return r;
        if (r = visitor::visit(f.shadow, "Shadow", v); !r) return r;
        if (r = visitor::visit(f.line_spacing, "LineSpacing", v); !r) return r;
        if (r = visitor::visit(f.runs, "Runs", v); !r) return r;
        for (const auto& run : f.runs) {
            if (!run.font_size || !v.is_reading()) continue;
            if (auto size = kelvane_ui::checked_font_size(*run.font_size); !size)
                return fail(VisitError::user(size.error()));
        }
        auto wrap = static_cast<std::uint8_t>(f.wrap);
        if (r = visit_field(wrap, "Wrap", v); !r) return r;
        if (wrap > 1) return fail(VisitError::user(fmt::format("Unknown text wrap {}", wrap)));
        f.wrap = static_cast<kelvane_ui::TextWrap>(wrap);
        if (v.is_reading()) {
            f.set_text(text);
            value.needs_layout = true;
        }
        return r;
    }
};

#undef KELVANE_UI_MEMBER
#undef KELVANE_UI_RECORD

}  // namespace kelvane_core::visitor

namespace kelvane_ui {

namespace {

// A kind of the toolkit's: its members straight in the kind's region.
kv::VisitResult visit_own_kind(WidgetKind& kind, kv::Visitor& visitor) {
    return std::visit(
        [&visitor](auto& held) -> kv::VisitResult {
            if constexpr (std::is_same_v<std::decay_t<decltype(held)>, widget_kind::Custom>) {
                return kv::fail(kv::VisitError::user("A widget kind from outside the toolkit has no place."));
            } else {
                return kv::detail::visit_case(held, visitor);
            }
        },
        kind);
}

kv::VisitResult write_custom(widget_kind::Custom& custom, kv::Visitor& visitor) {
    kelvane_core::uuid::Uuid uuid = custom.kind_uuid();
    if (auto r = kv::visit(uuid, "TypeUuid", visitor); !r) return r;
    if (!custom.object)
        return kv::fail(kv::VisitError::user(
            fmt::format("A widget of the kind {} cannot be saved while its code is unloaded.", uuid)));
    return custom.object->visit("Data", visitor);
}

// A fresh widget of the stored kind from the registry, its data read into it.
kv::VisitResult read_by_uuid(WidgetKind& kind, kv::Visitor& visitor) {
    kelvane_core::uuid::Uuid uuid;
    if (auto r = kv::visit(uuid, "TypeUuid", visitor); !r) return r;
    auto constructors = visitor.blackboard.get<WidgetConstructorContainer>();
    if (!constructors)
        return kv::fail(kv::VisitError::user(fmt::format(
            "The widget of the kind {} cannot be read: the reader was given no widget constructors.", uuid)));
    std::optional<Widget> made = constructors->try_create(uuid);
    if (!made)
        return kv::fail(
            kv::VisitError::user(fmt::format("There is no widget constructor for the kind {}.", uuid)));
    kv::VisitResult r;
    if (auto* custom = made->as<widget_kind::Custom>()) {
        if (!custom->object)
            return kv::fail(kv::VisitError::user(
                fmt::format("The widget constructor for the kind {} made no widget.", uuid)));
        r = custom->object->visit("Data", visitor);
    } else {
        // One of the toolkit's own kinds, named by its UUID.
        auto data = visitor.enter_region("Data");
        if (!data) return kv::fail(std::move(data.error()));
        r = visit_own_kind(made->kind, visitor);
    }
    if (r) kind = std::move(made->kind);
    return r;
}

// The kind: a region with "Id", the kind's place in `WidgetKind`, and the
// members of the toolkit's kinds, as every enumeration is stored; a kind
// from outside stores its "TypeUuid" and its own data under "Data" instead.
kv::VisitResult visit_kind(WidgetKind& kind, kv::Visitor& visitor) {
    auto region = visitor.enter_region("Kind");
    if (!region) return kv::fail(std::move(region.error()));
    auto id = static_cast<std::uint32_t>(kind.index());
    if (auto r = kv::visit_field(id, "Id", visitor); !r) return r;
    if (!visitor.is_reading()) {
        if (auto* custom = std::get_if<widget_kind::Custom>(&kind)) return write_custom(*custom, visitor);
        return visit_own_kind(kind, visitor);
    }
    if (id == custom_kind_index) return read_by_uuid(kind, visitor);
    if (id >= std::variant_size_v<WidgetKind>)
        return kv::fail(kv::VisitError::user(fmt::format("Unknown ID for type `WidgetKind`: `{}`", id)));
    if (id != kind.index()) {
        static constexpr auto emplacers = []<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<void (*)(WidgetKind&), sizeof...(I)>{
                &kv::detail::emplace_default<WidgetKind, I>...};
        }
        (std::make_index_sequence<custom_kind_index>{});
        emplacers[id](kind);
    }
    return visit_own_kind(kind, visitor);
}

}  // namespace

kv::VisitResult Widget::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    kv::VisitResult r;
    if (r = kv::visit(parent, "Parent", visitor); !r) return r;
    if (r = kv::visit(children, "Children", visitor); !r) return r;
    if (r = kv::visit(visible, "Visible", visitor); !r) return r;
    if (r = kv::visit(enabled, "Enabled", visitor); !r) return r;
    if (r = kv::visit(desired_position, "DesiredPosition", visitor); !r) return r;
    if (r = kv::visit(width, "Width", visitor); !r) return r;
    if (r = kv::visit(height, "Height", visitor); !r) return r;
    if (r = kv::visit(min_size, "MinSize", visitor); !r) return r;
    if (r = kv::visit(max_size, "MaxSize", visitor); !r) return r;
    if (r = kv::visit(margin, "Margin", visitor); !r) return r;
    if (r = kv::visit(opacity, "Opacity", visitor); !r) return r;
    if (r = kv::visit(render_transform, "RenderTransform", visitor); !r) return r;
    if (r = kv::visit(background, "Background", visitor); !r) return r;
    if (r = kv::visit(foreground, "Foreground", visitor); !r) return r;
    if (r = kv::visit(row, "Row", visitor); !r) return r;
    if (r = kv::visit(column, "Column", visitor); !r) return r;
    if (r = visit_kind(kind, visitor); !r) return r;
    if (visitor.is_reading()) {
        measure_valid = false;
        arrange_valid = false;
    }
    return r;
}

std::expected<void, std::string> UserInterface::check_tree() const {
    if (!try_get(root_))
        return std::unexpected(fmt::format("The root widget {} does not exist.", root_.to_string()));
    if (try_get(root_)->parent.is_some())
        return std::unexpected(std::string("The root widget has a parent."));
    // Walk down from the root, each widget once.
    std::vector<std::uint8_t> seen(widgets_.record_count(), 0);
    std::vector<std::pair<WidgetHandle, std::size_t>> stack{{root_, 1}};
    std::size_t reached = 0;
    while (!stack.empty()) {
        const auto [handle, depth] = stack.back();
        stack.pop_back();
        if (depth > deepest_tree)
            return std::unexpected(fmt::format("The widget tree is deeper than {} widgets.", deepest_tree));
        if (seen[handle.index] != 0)
            return std::unexpected(fmt::format("The widget {} is in the tree twice.", handle.to_string()));
        seen[handle.index] = 1;
        ++reached;
        const Widget& w = *try_get(handle);
        for (auto child : w.children) {
            const Widget* c = try_get(child);
            if (c == nullptr)
                return std::unexpected(fmt::format("The widget {} has a child {} that does not exist.",
                                                   handle.to_string(), child.to_string()));
            if (c->parent != handle)
                return std::unexpected(fmt::format("The widget {} names {} as its parent, not {}.",
                                                   child.to_string(), c->parent.to_string(),
                                                   handle.to_string()));
            stack.emplace_back(child, depth + 1);
        }
        auto is_child = [&](WidgetHandle part) {
            return part.is_none() || std::ranges::find(w.children, part) != w.children.end();
        };
        bool parts_are_children = true;
        if (const auto* button = w.as<widget_kind::Button>()) parts_are_children = is_child(button->content);
        if (const auto* bar = w.as<widget_kind::ScrollBar>())
            parts_are_children = is_child(bar->decrease) && is_child(bar->increase) && is_child(bar->thumb);
        if (!parts_are_children)
            return std::unexpected(
                fmt::format("The widget {} names a part that is not its child.", handle.to_string()));
    }
    if (reached != widgets_.alive_count())
        return std::unexpected(
            fmt::format("{} widgets are not under the root.", widgets_.alive_count() - reached));
    return {};
}

kv::VisitResult UserInterface::visit(std::string_view name, kv::Visitor& visitor) {
    auto region = visitor.enter_region(name);
    if (!region) return kv::fail(std::move(region.error()));
    if (!visitor.is_reading()) {
        kv::VisitResult r;
        if (r = kv::visit(widgets_, "Widgets", visitor); !r) return r;
        if (r = kv::visit(root_, "Root", visitor); !r) return r;
        return kv::visit(screen_size_, "ScreenSize", visitor);
    }
    UserInterface read(screen_size_);
    kv::VisitResult r;
    if (r = kv::visit(read.widgets_, "Widgets", visitor); !r) return r;
    if (r = kv::visit(read.root_, "Root", visitor); !r) return r;
    if (r = kv::visit(read.screen_size_, "ScreenSize", visitor); !r) return r;
    if (auto checked = read.check_tree(); !checked) return kv::fail(kv::VisitError::user(checked.error()));
    widgets_ = std::move(read.widgets_);
    root_ = read.root_;
    screen_size_ = read.screen_size_;
    incoming_.clear();
    outgoing_.clear();
    pressed_ = {};
    return r;
}

UserInterface UserInterface::clone_tree() const {
    UserInterface copy(screen_size_);
    copy.widgets_ = widgets_;
    copy.root_ = root_;
    copy.widget_material = widget_material;
    return copy;
}

}  // namespace kelvane_ui
