#pragma once
// One triangle of a collision world: corners, unit face normal, surface and
// the flags that say which of its edges are creases or open borders.

#include <array>
#include <optional>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/surface_kind.hpp"

namespace game::sim::collision {

using track::SurfaceKind;

struct Triangle {
    Vec3 a;
    Vec3 b;
    Vec3 c;
    Vec3 normal;  // unit, (b − a) × (c − a) scaled; the winding gives the face
    SurfaceKind surface{};
    // Edge k runs from corner k to corner k + 1 (ab, bc, ca). True: a crease
    // or an open border; false: a neighbour shares it lying flat beside it.
    std::array<bool, 3> sharp{true, true, true};

    const Vec3& corner(int k) const { return k == 0 ? a : (k == 1 ? b : c); }
};

// A triangle whose cross product is no longer than this is too thin or too
// small to have a trustworthy normal, and collision leaves it out.
inline constexpr Fixed degenerate_normal_length(0.000244140625);  // 2^-12

// The record of a triangle with its normal, or nothing for a degenerate one.
// Every triangle a world holds is made here, so all share one rule.
inline std::optional<Triangle> make_triangle(Vec3 a, Vec3 b, Vec3 c, SurfaceKind surface) {
    const Vec3 n = (b - a).cross(c - a);
    const Fixed len = n.dot(n).sqrt();
    if (len <= degenerate_normal_length) return std::nullopt;
    const Fixed r = Fixed(1.0) / len;
    return Triangle{a, b, c, {n.x * r, n.y * r, n.z * r}, surface, {true, true, true}};
}

}  // namespace game::sim::collision
