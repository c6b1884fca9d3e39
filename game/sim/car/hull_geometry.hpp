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

// A rung's least and greatest corner projection on n, from the products its
// four corners share (see rung_interval): the very values of its least and
// greatest corner, and their bits too unless one of them is zero.
[[gnu::always_inline]] inline std::pair<Fixed, Fixed> rung_extremes(const Rung& r, Vec3 n) {
    const Fixed across = n.x * r.half_width;
    const Fixed low = n.y * r.y_low;
    const Fixed high = n.y * r.y_high;
    const Fixed along = n.z * r.z;
    return {(across.min(-across) + low.min(high)) + along, (across.max(-across) + low.max(high)) + along};
}

// (least, greatest) projection of the rung corners on n, as taking the
// corners one by one in the order of rung_corners would find it. The four
// corners of a rung share their products: n.x times −w is exactly −(n.x
// times w), so a corner's dot product (n.x·c.x + n.y·c.y) + n.z·c.z is
// (±across + low or high) + along. Rounded addition never decreases when an
// operand grows, so the least of the four is the one with the lesser
// across and the lesser of low and high, and the greatest likewise: the same
// bits as the corner that the one-by-one walk would keep. Only two zeros of
// opposite signs compare equal with different bits, so a rung whose least or
// greatest is zero is walked corner by corner, and so is one where either is
// not a number, which the walk might have met at some corners only.
inline std::pair<Fixed, Fixed> rung_interval(std::span<const Rung> rungs, Vec3 n) {
    Fixed lo = far_away;
    Fixed hi = -far_away;
    const auto take = [&](Fixed p) {
        lo = lo.min(p);
        hi = hi.max(p);
    };
    const Fixed zero(0.0);
    for (const Rung& r : rungs) {
        const auto [least, greatest] = rung_extremes(r, n);
        const auto plain = [&](Fixed v) { return v < zero || v > zero; };
        if (!plain(least) || !plain(greatest)) {
            const Fixed across = n.x * r.half_width;
            const Fixed low = n.y * r.y_low;
            const Fixed high = n.y * r.y_high;
            const Fixed along = n.z * r.z;
            take((across + low) + along);
            take((across + high) + along);
            take((-across + low) + along);
            take((-across + high) + along);
            continue;
        }
        lo = lo.min(least);
        hi = hi.max(greatest);
    }
    return {lo, hi};
}

}  // namespace game::sim::car
