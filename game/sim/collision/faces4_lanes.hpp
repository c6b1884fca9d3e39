#pragma once
// The four-lane face test, written once over a pack of lanes. Each form of
// it (faces4_avx2.cpp, faces4_two_lane.cpp) supplies its own pack type in an
// unnamed namespace, so nothing here is shared between the two translation
// units. Every line mirrors the one-triangle test in tyre_query.cpp: the same
// operations in the same order, selections where that test branches.
//
// Pack provides: V, load, store, set, add, sub, mul, div, neg, abs, sqrt,
// lt, le, gt, ge, ne (masks), both, either, but_not(m, x) = x and not m,
// select(mask, yes, no) and bits (one bit per lane, lane 0 lowest).

#include "game/sim/collision/faces4.hpp"

namespace game::sim::collision::lanes {

template <class P>
struct V3 {
    typename P::V x, y, z;
};

template <class P>
V3<P> load3(const double (&v)[3][4]) {
    return {P::load(v[0]), P::load(v[1]), P::load(v[2])};
}

template <class P>
V3<P> set3(const double (&v)[3]) {
    return {P::set(v[0]), P::set(v[1]), P::set(v[2])};
}

template <class P>
void store3(double (&out)[3][4], const V3<P>& v) {
    P::store(out[0], v.x);
    P::store(out[1], v.y);
    P::store(out[2], v.z);
}

template <class P>
V3<P> sub3(const V3<P>& a, const V3<P>& b) {
    return {P::sub(a.x, b.x), P::sub(a.y, b.y), P::sub(a.z, b.z)};
}

template <class P>
V3<P> add3(const V3<P>& a, const V3<P>& b) {
    return {P::add(a.x, b.x), P::add(a.y, b.y), P::add(a.z, b.z)};
}

template <class P>
V3<P> scale3(const V3<P>& a, typename P::V s) {
    return {P::mul(a.x, s), P::mul(a.y, s), P::mul(a.z, s)};
}

template <class P>
typename P::V dot3(const V3<P>& a, const V3<P>& b) {
    return P::add(P::add(P::mul(a.x, b.x), P::mul(a.y, b.y)), P::mul(a.z, b.z));
}

template <class P>
V3<P> select3(typename P::V mask, const V3<P>& yes, const V3<P>& no) {
    return {P::select(mask, yes.x, no.x), P::select(mask, yes.y, no.y), P::select(mask, yes.z, no.z)};
}

template <class P>
void faces4(const FaceTyre& tyre, const FaceLanes& in, FaceResults& out) {
    using V = typename P::V;
    const V zero = P::set(0.0);
    const V one = P::set(1.0);
    const V minus_one = P::set(-1.0);
    const V3<P> center = set3<P>(tyre.center);
    const V3<P> axis = set3<P>(tyre.axis);
    const V3<P> side = set3<P>(tyre.side);
    const V radius = P::set(tyre.radius);
    const V half_width = P::set(tyre.half_width);
    const V3<P> a = load3<P>(in.a);
    const V3<P> b = load3<P>(in.b);
    const V3<P> c = load3<P>(in.c);
    const V3<P> n = load3<P>(in.n);

    // Turn the normal towards the side point.
    const V turn = P::lt(dot3<P>(n, sub3<P>(side, a)), zero);
    const V3<P> np = select3<P>(turn, V3<P>{P::neg(n.x), P::neg(n.y), P::neg(n.z)}, n);

    // The direction across the axle towards the face.
    const V s = P::neg(dot3<P>(axis, np));
    V3<P> radial = sub3<P>(V3<P>{P::neg(np.x), P::neg(np.y), P::neg(np.z)}, scale3<P>(axis, s));
    const V l = P::sqrt(dot3<P>(radial, radial));
    const V long_enough = P::gt(l, P::set(5.960464477539063e-8));
    radial = select3<P>(long_enough, scale3<P>(radial, P::div(one, l)), V3<P>{zero, zero, zero});

    // The core's deepest point towards the face.
    const V sign = P::select(P::gt(s, zero), one, P::select(P::lt(s, zero), minus_one, zero));
    const V k = P::mul(half_width, sign);
    const V3<P> deepest = add3<P>(add3<P>(center, scale3<P>(axis, k)), scale3<P>(radial, radius));
    const V at = dot3<P>(np, sub3<P>(deepest, a));
    const V near = P::both(P::lt(P::abs(dot3<P>(np, sub3<P>(center, a))), P::set(tyre.bound)),
                           P::lt(at, P::set(tyre.reach)));

    // The touch point, moved smoothly between the rims and towards the axle.
    const V ratio = P::div(s, P::set(0.05));
    V clamped = P::select(P::lt(ratio, minus_one), minus_one, ratio);
    clamped = P::select(P::gt(ratio, one), one, clamped);
    const V kt = P::mul(half_width, clamped);
    const V across = P::sub(one, P::mul(s, s));
    const V reach_in = P::select(P::le(across, zero), zero, P::div(P::sqrt(across), P::set(0.05)));
    const V rt = P::mul(radius, P::select(P::lt(one, reach_in), one, reach_in));
    const V3<P> touch_core = add3<P>(add3<P>(center, scale3<P>(axis, kt)), scale3<P>(radial, rt));
    const V height = dot3<P>(np, sub3<P>(touch_core, a));
    const V3<P> q = sub3<P>(touch_core, scale3<P>(np, height));

    // Voronoi regions of the touch point: any corner or edge region, or a
    // zero sum in the face region, puts it on the border.
    const V3<P> ab = sub3<P>(b, a);
    const V3<P> ac = sub3<P>(c, a);
    const V3<P> qa = sub3<P>(q, a);
    const V3<P> qb = sub3<P>(q, b);
    const V3<P> qc = sub3<P>(q, c);
    const V d1 = dot3<P>(ab, qa);
    const V d2 = dot3<P>(ac, qa);
    const V d3 = dot3<P>(ab, qb);
    const V d4 = dot3<P>(ac, qb);
    const V d5 = dot3<P>(ab, qc);
    const V d6 = dot3<P>(ac, qc);
    const V vc = P::sub(P::mul(d1, d4), P::mul(d3, d2));
    const V vb = P::sub(P::mul(d5, d2), P::mul(d1, d6));
    const V va = P::sub(P::mul(d3, d6), P::mul(d5, d4));
    const V d43 = P::sub(d4, d3);
    const V d56 = P::sub(d5, d6);
    V border = P::both(P::le(d1, zero), P::le(d2, zero));
    border = P::either(border, P::both(P::ge(d3, zero), P::le(d4, d3)));
    border = P::either(border, P::both(P::both(P::le(vc, zero), P::ge(d1, zero)), P::le(d3, zero)));
    border = P::either(border, P::both(P::ge(d6, zero), P::le(d5, d6)));
    border = P::either(border, P::both(P::both(P::le(vb, zero), P::ge(d2, zero)), P::le(d6, zero)));
    border = P::either(border, P::both(P::both(P::le(va, zero), P::ge(d43, zero)), P::ge(d56, zero)));
    const V sum = P::add(vc, P::add(va, vb));
    const V inside = P::but_not(border, P::ne(sum, zero));

    store3<P>(out.touch, q);
    store3<P>(out.normal, np);
    P::store(out.at, at);
    const int near_bits = P::bits(near);
    const int inside_bits = P::bits(inside);
    for (int lane = 0; lane < 4; ++lane) {
        out.near[lane] = (near_bits >> lane) & 1;
        out.inside[lane] = (inside_bits >> lane) & 1;
    }
}

}  // namespace game::sim::collision::lanes
