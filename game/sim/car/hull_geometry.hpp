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

// (least, greatest) projection of the rung corners on n, corner by corner in
// the order of rung_corners. The four corners of a rung share their products:
// n.x times −w is exactly −(n.x times w), so each corner's dot product
// (n.x·c.x + n.y·c.y) + n.z·c.z comes out as it would term by term.
inline std::pair<Fixed, Fixed> rung_interval(std::span<const Rung> rungs, Vec3 n) {
    Fixed lo = far_away;
    Fixed hi = -far_away;
    const auto take = [&](Fixed p) {
        lo = lo.min(p);
        hi = hi.max(p);
    };
    for (const Rung& r : rungs) {
        const Fixed across = n.x * r.half_width;
        const Fixed low = n.y * r.y_low;
        const Fixed high = n.y * r.y_high;
        const Fixed along = n.z * r.z;
        take((across + low) + along);
        take((across + high) + along);
        take((-across + low) + along);
        take((-across + high) + along);
    }
    return {lo, hi};
}

}  // namespace game::sim::car
