#pragma once
// Small pieces of hull geometry shared by the hull's build and its contacts.

#include <array>
#include <span>
#include <utility>

#include "game/sim/car/hull.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::car {

// The start of a search for a least value, and its negation for a greatest.
inline constexpr Fixed far_away{2147483648.0};

inline std::array<Vec3, 4> rung_corners(const Rung& r) {
    const Fixed w = r.half_width;
    return {Vec3{w, r.y_low, r.z}, Vec3{w, r.y_high, r.z}, Vec3{-w, r.y_low, r.z}, Vec3{-w, r.y_high, r.z}};
}

// (least, greatest) projection of the rung corners on n.
inline std::pair<Fixed, Fixed> rung_interval(std::span<const Rung> rungs, Vec3 n) {
    Fixed lo = far_away;
    Fixed hi = -far_away;
    for (const Rung& r : rungs) {
        for (const Vec3& c : rung_corners(r)) {
            const Fixed p = n.dot(c);
            lo = lo.min(p);
            hi = hi.max(p);
        }
    }
    return {lo, hi};
}

}  // namespace game::sim::car
