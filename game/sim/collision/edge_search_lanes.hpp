#pragma once
// The tyre query's golden-section search along four edges at once, written
// once over a pack of lanes like the face test (faces4_lanes.hpp, whose pack
// types and rules it shares). Every line mirrors search_one and
// RoundTyre::core_distance_key: the same operations in the same order, each
// rounded on its own, and a mask where they branch, so a lane ends on the
// bits the one-edge search gives its edge.

#include "game/sim/collision/faces4.hpp"

namespace game::sim::collision::lanes {

template <class P>
struct EdgeFrame {
    typename P::V center[3];
    typename P::V axis[3];
    typename P::V radius;
    typename P::V half_width;
    typename P::V dir[3];
    typename P::V e0[3];
    typename P::V ordered;
};

// core_distance_key(dir·t + e0) in every lane.
template <class P>
typename P::V edge_key(EdgeFrame<P>& f, typename P::V t) {
    using V = typename P::V;
    const V zero = P::set(0.0);
    V d[3];
    for (int i = 0; i < 3; ++i) d[i] = P::sub(P::add(P::mul(f.dir[i], t), f.e0[i]), f.center[i]);
    const V h = P::add(P::add(P::mul(d[0], f.axis[0]), P::mul(d[1], f.axis[1])), P::mul(d[2], f.axis[2]));
    V q[3];
    for (int i = 0; i < 3; ++i) q[i] = P::sub(d[i], P::mul(f.axis[i], h));
    const V qq = P::add(P::add(P::mul(q[0], q[0]), P::mul(q[1], q[1])), P::mul(q[2], q[2]));
    f.ordered = P::both(f.ordered, P::ge(qq, zero));
    const V e = P::sub(P::sqrt(qq), f.radius);
    const V g = P::sub(P::abs(h), f.half_width);
    // Fixed::max(zero) keeps its receiver unless zero is strictly greater.
    const V eo = P::but_not(P::gt(zero, e), e);
    const V go = P::but_not(P::gt(zero, g), g);
    const V outside_key = P::add(P::mul(eo, eo), P::mul(go, go));
    const V inside = P::select(P::gt(g, e), g, e);
    const V inside_key = P::neg(P::mul(inside, inside));
    return P::select(P::either(P::gt(e, zero), P::gt(g, zero)), outside_key, inside_key);
}

template <class P>
void edges4(EdgeLanes& l) {
    using V = typename P::V;
    EdgeFrame<P> f;
    for (int i = 0; i < 3; ++i) {
        f.center[i] = P::set(l.center[i]);
        f.axis[i] = P::set(l.axis[i]);
        f.dir[i] = P::load(l.dir[i]);
        f.e0[i] = P::load(l.e0[i]);
    }
    f.radius = P::set(l.radius);
    f.half_width = P::set(l.half_width);
    f.ordered = P::ge(P::set(0.0), P::set(0.0));
    const V up = P::set(l.golden);
    const V down = P::set(-l.golden);

    V lo = P::load(l.lo);
    V hi = P::load(l.hi);
    const V g = P::mul(P::sub(hi, lo), up);
    V x1 = P::sub(hi, g);
    V x2 = P::add(g, lo);
    V k1 = edge_key(f, x1);
    V k2 = edge_key(f, x2);
    for (int step = 0; step < l.steps; ++step) {
        // Where k2 ≥ k1 a lane keeps [lo, x2] and tries a new x1, else it
        // keeps [x1, hi] and tries a new x2.
        const V m = P::ge(k2, k1);
        hi = P::select(m, x2, hi);
        lo = P::select(m, lo, x1);
        const V fresh = P::add(P::mul(P::sub(hi, lo), P::select(m, down, up)), P::select(m, hi, lo));
        const V k = edge_key(f, fresh);
        const V old_x1 = x1;
        const V old_k1 = k1;
        x1 = P::select(m, fresh, x2);
        k1 = P::select(m, k, k2);
        x2 = P::select(m, old_x1, fresh);
        k2 = P::select(m, old_k1, k);
    }
    P::store(l.lo, lo);
    P::store(l.hi, hi);
    l.ordered = P::bits(f.ordered);
}

}  // namespace game::sim::collision::lanes
