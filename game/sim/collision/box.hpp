#pragma once
// An axis-aligned box with inclusive faces: the boxes of triangles and tree
// nodes, and the argument of the overlap query.

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::collision {

struct Box {
    Vec3 min;
    Vec3 max;

    // Far outside anything a track holds, so the first point grown in wins on
    // every axis.
    static constexpr Box empty() {
        constexpr Fixed far(2147483648.0);
        return {{far, far, far}, {-far, -far, -far}};
    }

    constexpr void grow(Vec3 p) {
        min = {min.x.min(p.x), min.y.min(p.y), min.z.min(p.z)};
        max = {max.x.max(p.x), max.y.max(p.y), max.z.max(p.z)};
    }

    constexpr void grow(const Box& other) {
        min = {min.x.min(other.min.x), min.y.min(other.min.y), min.z.min(other.min.z)};
        max = {max.x.max(other.max.x), max.y.max(other.max.y), max.z.max(other.max.z)};
    }

    // The box of a triangle: grown by a, then b, then c.
    static constexpr Box around(Vec3 a, Vec3 b, Vec3 c) {
        Box box = empty();
        box.grow(a);
        box.grow(b);
        box.grow(c);
        return box;
    }

    // Inclusive on every axis: boxes that only touch overlap.
    constexpr bool overlaps(const Box& o) const {
        return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y &&
               min.z <= o.max.z && o.min.z <= max.z;
    }

    friend constexpr bool operator==(const Box&, const Box&) = default;
};

}  // namespace game::sim::collision
