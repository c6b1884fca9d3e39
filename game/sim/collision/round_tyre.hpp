#pragma once
// The shape of a tyre for collision: every point within `rounding` of a solid
// core cylinder.

#include <utility>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::collision {

struct RoundTyre {
    Vec3 center;       // of the core
    Vec3 axis;         // unit, along the axle
    Fixed radius;      // m, of the core
    Fixed half_width;  // m, half the core's width along the axle
    Fixed rounding;    // m, from the core out to the tyre's surface

    // Orders points by their distance to the core: the squared distance for a
    // point outside, minus the squared depth for a point inside. Cheaper than
    // core_distance and enough for a search.
    Fixed core_distance_key(Vec3 point) const;

    // The distance from the core to the point (negative inside) and the
    // core's nearest point.
    std::pair<Fixed, Vec3> core_distance(Vec3 point) const;
};

}  // namespace game::sim::collision
