#include "kelvane-ui/widget/custom.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "kelvane-core/log/log.hpp"
#include "kelvane-ui/widget/constructors.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace kelvane_ui {

namespace kv = kelvane_core::visitor;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

glm::vec2 CustomWidget::measure(glm::vec2) const {
    return glm::vec2(0.0f);
}

void CustomWidget::paint(UiDrawList&, glm::vec2) const {}

namespace widget_kind {

Custom::Custom(std::unique_ptr<CustomWidget> made) : object(std::move(made)) {
    if (object) type_uuid = object->type_uuid();
}

Custom::Custom(const Custom& other)
    : object(other.object ? other.object->clone() : nullptr),
      type_uuid(other.type_uuid),
      detached(other.detached) {}

Custom& Custom::operator=(const Custom& other) {
    if (this != &other) *this = Custom(other);
    return *this;
}

}  // namespace widget_kind

std::size_t UserInterface::detach_kinds(std::span<const kelvane_core::uuid::Uuid> leaving) {
    std::vector<WidgetHandle> changed;
    for (auto [handle, w] : widgets_.pairs()) {
        auto* custom = w.as<widget_kind::Custom>();
        if (custom == nullptr || !custom->object) continue;
        const kelvane_core::uuid::Uuid kind = custom->object->type_uuid();
        if (std::ranges::find(leaving, kind) == leaving.end()) continue;
        kv::Visitor writer;
        writer.set_flags(kv::Visitor::WRITE_EVERYTHING);
        std::vector<std::uint8_t> data;
        if (auto r = custom->object->visit("Data", writer); !r) {
            Log::writeln(
                MessageKind::Warning,
                fmt::format("The widget {} of the kind {} could not save its data ({}): it comes back "
                            "as its kind's default.",
                            handle.to_string(), kind, r.error().to_string()));
        } else if (auto bytes = writer.save_binary_to_memory(); bytes) {
            data = std::move(*bytes);
        }
        // Its code goes now; only the bytes stay.
        custom->object.reset();
        custom->type_uuid = kind;
        custom->detached = std::move(data);
        changed.push_back(handle);
    }
    for (WidgetHandle handle : changed) invalidate_measure(handle);
    return changed.size();
}

std::size_t UserInterface::attach_kinds(const std::shared_ptr<WidgetConstructorContainer>& constructors) {
    std::vector<WidgetHandle> changed;
    for (auto [handle, w] : widgets_.pairs()) {
        auto* custom = w.as<widget_kind::Custom>();
        if (custom == nullptr || custom->object) continue;
        std::optional<Widget> made = constructors->try_create(custom->type_uuid);
        auto* fresh = made ? made->as<widget_kind::Custom>() : nullptr;
        if (fresh == nullptr || !fresh->object) continue;
        if (!custom->detached.empty()) {
            auto reader = kv::Visitor::load_from_memory(custom->detached);
            kv::VisitResult read;
            if (!reader) {
                read = kv::fail(std::move(reader.error()));
            } else {
                reader->blackboard.register_object(constructors);
                read = fresh->object->visit("Data", *reader);
            }
            if (!read) {
                // The kind's new code does not read what its old code saved.
                Log::writeln(
                    MessageKind::Warning,
                    fmt::format("The widget {} of the kind {} did not read its saved data back ({}): "
                                "it has its kind's default.",
                                handle.to_string(), custom->type_uuid, read.error().to_string()));
                made = constructors->try_create(custom->type_uuid);
                fresh = made ? made->as<widget_kind::Custom>() : nullptr;
                if (fresh == nullptr || !fresh->object) continue;
            }
        }
        custom->object = std::move(fresh->object);
        custom->detached.clear();
        changed.push_back(handle);
    }
    for (WidgetHandle handle : changed) invalidate_measure(handle);
    return changed.size();
}

}  // namespace kelvane_ui
