#include "kelvane-animation/track/track.hpp"

#include <utility>

namespace kelvane_animation::track {

namespace kv = kelvane_core::visitor;

VisitResult Track::visit(std::string_view region_name, Visitor& visitor) {
    auto region = visitor.enter_region(region_name);
    if (!region) return kv::fail(std::move(region.error()));
    if (auto r = binding.visit("Binding", visitor); !r) return r;
    if (auto r = frames.visit("Frames", visitor); !r) return r;
    return kv::visit(id, "Id", visitor);
}

std::string debug_text(const Track& track) {
    return fmt::format("Track {{ binding: {}, frames: {}, id: {} }}", value::debug_text(track.binding),
                       container::debug_text(track.frames), track.id.to_string());
}

}  // namespace kelvane_animation::track
