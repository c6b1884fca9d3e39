#include "game/sim/collision/closest_point.hpp"

namespace game::sim::collision {

ClosestPoint closest_point_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
    const Fixed zero(0.0);
    const Fixed one(1.0);
    const Vec3 ab = b - a;
    const Vec3 ac = c - a;
    const Vec3 pa = p - a;
    const Fixed d1 = ab.dot(pa);
    const Fixed d2 = ac.dot(pa);
    if (d1 <= zero && d2 <= zero) return {a, true};

    const Vec3 pb = p - b;
    const Fixed d3 = ab.dot(pb);
    const Fixed d4 = ac.dot(pb);
    if (d3 >= zero && d4 <= d3) return {b, true};

    const Fixed vc = d1 * d4 - d3 * d2;
    if (vc <= zero && d1 >= zero && d3 <= zero) {
        const Fixed den = d1 - d3;
        if (den == zero) return {a, true};
        return {a + ab * (d1 / den).clamp(zero, one), true};
    }

    const Vec3 pc = p - c;
    const Fixed d5 = ab.dot(pc);
    const Fixed d6 = ac.dot(pc);
    if (d6 >= zero && d5 <= d6) return {c, true};

    const Fixed vb = d5 * d2 - d1 * d6;
    if (vb <= zero && d2 >= zero && d6 <= zero) {
        const Fixed den = d2 - d6;
        if (den == zero) return {a, true};
        return {a + ac * (d2 / den).clamp(zero, one), true};
    }

    const Fixed va = d3 * d6 - d5 * d4;
    const Fixed d43 = d4 - d3;
    const Fixed d56 = d5 - d6;
    if (va <= zero && d43 >= zero && d56 >= zero) {
        const Fixed den = d43 + d56;
        if (den == zero) return {b, true};
        return {(c - b) * (d43 / den).clamp(zero, one) + b, true};
    }

    const Fixed s = vc + (va + vb);
    if (s == zero) return {a, true};
    Fixed v = vb / s;
    Fixed w = vc / s;
    v = v.clamp(zero, one);
    w = w < zero ? zero : w.min(one - v);
    return {(a + ab * v) + ac * w, false};
}

}  // namespace game::sim::collision
