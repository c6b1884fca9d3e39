#pragma once
// A track animates one property of one node: the binding says which
// property, the container holds the curves, and the UUID is how animations
// refer to the track (an animation maps it to the `TrackBinding` that names
// the target and can switch the track off).

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "kelvane-animation/container/container.hpp"
#include "kelvane-animation/value/value.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-core/visitor/values.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_animation::track {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

struct Track {
    value::ValueBinding binding;
    container::TrackDataContainer frames;
    kelvane_core::uuid::Uuid id = kelvane_core::uuid::Uuid::new_v4();

    // A position track with no curves and a fresh id.
    Track() = default;
    Track(value::ValueBinding binding_, container::TrackDataContainer frames_)
        : binding(std::move(binding_)), frames(std::move(frames_)) {}

    // Region "Binding", region "Frames", field "Id".
    VisitResult visit(std::string_view region_name, Visitor& visitor);
    friend bool operator==(const Track&, const Track&) = default;
};

std::string debug_text(const Track& track);

KELVANE_REFLECT(
    Track, "kelvane_animation::track::Track", "kelvane-animation",
    type_doc(" Track is responsible in animating a property of a single scene node. The track "
             "consists up to 4 parametric curves that contains the actual property data. Parametric "
             "curves allows the engine to perform various interpolations between key values."),
    KELVANE_FIELD(binding), KELVANE_FIELD(frames), KELVANE_FIELD(id))

inline constexpr std::string_view track_binding_prefix = "kelvane_animation::track::TrackBinding<";

// Which object a track animates, and whether it may.
template <class H>
struct TrackBinding {
    bool enabled = true;
    H target{};

    TrackBinding() = default;
    explicit TrackBinding(H target_) : target(target_) {}

    // Fields "Enabled" and "Target".
    VisitResult visit(std::string_view region_name, Visitor& visitor) {
        namespace kv = kelvane_core::visitor;
        auto region = visitor.enter_region(region_name);
        if (!region) return kv::fail(std::move(region.error()));
        if (auto r = kv::visit(enabled, "Enabled", visitor); !r) return r;
        return kv::visit(target, "Target", visitor);
    }
    friend bool operator==(const TrackBinding&, const TrackBinding&) = default;

    friend KELVANE_REFLECT(
        TrackBinding,
        (kelvane_core::reflect::joined<track_binding_prefix, kelvane_core::reflect::Reflector<H>::type_name,
                                       kelvane_core::reflect::angle_close>),
        "kelvane-animation",
        type_doc(" Track binding contains a handle to a target object that will be animated by an animation "
                 "track. Additionally, the binding could be disabled to temporarily prevent animation from "
                 "affecting the target."),
        KELVANE_FIELD(
            enabled, doc(" The binding could be disabled to temporarily prevent animation from affecting the "
                         "target.")),
        KELVANE_FIELD(target,
                      doc(" A target bound to a track. The actual track id is stored as a key in hash "
                          "map of bindings in the animation.")))
};

template <class H>
std::string debug_text(const TrackBinding<H>& binding) {
    return fmt::format("TrackBinding {{ enabled: {}, target: {} }}", binding.enabled, binding.target.debug());
}

}  // namespace kelvane_animation::track
