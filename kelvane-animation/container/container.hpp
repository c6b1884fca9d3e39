#pragma once
// The data of one track: up to four curves sampled together at one time and
// combined into one value of the container's kind. Component i always comes
// from curve i; a container with fewer curves than its kind needs yields
// nothing (the track then animates nothing), extra curves are ignored.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane-animation/value/value.hpp"
#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"
#include "kelvane-math/curve/curve.hpp"

namespace kelvane_animation::container {

using kelvane_core::visitor::Visitor;
using kelvane_core::visitor::VisitResult;

// What a container yields. The numbers are stored: never reorder.
enum class TrackValueKind : std::uint8_t {
    Real = 0,                 // curve 0
    Vector2 = 1,              // curves 0, 1 as x, y
    Vector3 = 2,              // curves 0 to 2
    Vector4 = 3,              // curves 0 to 3
    UnitQuaternionEuler = 4,  // curves 0 to 2: angles about X, Y, Z in radians
    UnitQuaternion = 5,       // curves 0 to 3: x, y, z and the scalar part w
};

inline constexpr std::uint32_t track_value_kind_count = 6;

std::string_view name_of(TrackValueKind kind);
inline std::string debug_text(TrackValueKind kind) {
    return std::string(name_of(kind));
}
// The curves the kind reads.
std::size_t curves_needed(TrackValueKind kind);

// A region holding "Id" (U32); past the last kind it fails with
// "Unknown ID for type `TrackValueKind`: `6`".
VisitResult visit_track_value_kind(TrackValueKind& kind, std::string_view name, Visitor& visitor);

KELVANE_REFLECT_OPAQUE(
    TrackValueKind, "kelvane_animation::container::TrackValueKind", "kelvane-animation",
    type_doc(" The kind of track output value, the animation system works only with numeric "
             "properties and the number of variants is small."))

struct TrackDataContainer {
    std::vector<kelvane_math::curve::Curve> curves;
    TrackValueKind kind = TrackValueKind::Vector3;

    TrackDataContainer() = default;
    TrackDataContainer(TrackValueKind kind_, std::vector<kelvane_math::curve::Curve> curves_)
        : curves(std::move(curves_)), kind(kind_) {}

    // The curves sampled at `time` (seconds) and combined by the kind, or
    // nothing when there are too few curves. Euler angles compose as Qz·Qy·Qx
    // (a vector turns about X first); a quaternion is normalised.
    std::optional<value::TrackValue> fetch(float time) const;

    // "Curves" (list of curves), then region "Kind" with its "Id".
    VisitResult visit(std::string_view region_name, Visitor& visitor);
    friend bool operator==(const TrackDataContainer&, const TrackDataContainer&) = default;
};

std::string debug_text(const TrackDataContainer& container);

KELVANE_REFLECT(
    TrackDataContainer, "kelvane_animation::container::TrackDataContainer", "kelvane-animation",
    type_doc(" Container for a track data. Strictly speaking, it is just a set of parametric curves "
             "which can be fetched at a given time position simultaneously, producing a value of "
             "desired type. Which type of value is produced is defined by [`TrackValueKind`] "
             "enumeration. Usually a container contains up to 4 curves (the largest type supported "
             "is [`Vector4`]).\n\n Each component is bound to a specific curve. For example, in case "
             "of [`Vector3`] its components bound to the following curve indices: `X = 0`, `Y = 1`, "
             "`Z = 2`. This order cannot be changed."),
    KELVANE_FIELD(curves), KELVANE_FIELD(kind))

}  // namespace kelvane_animation::container
