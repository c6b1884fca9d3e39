#pragma once
// The ray walk over the collapsed tree, written once over a pack of four
// lanes. Each form of it (in faces4_avx2.cpp and faces4_two_lane.cpp)
// supplies its own pack type in an unnamed namespace, so nothing here is
// shared between the two translation units.
//
// Every box test and every triangle test is the one the plain walk in
// raycast.cpp makes, lane by lane: the same operations in the same order,
// each rounded on its own, and masks where that walk branches (the "not less"
// and "not greater" masks keep its handling of numbers that are not
// numbers). Only the order in which the lanes are computed differs, and no
// lane depends on another, so both forms give the plain walk's bits.
//
// Pack provides: V, load, load_float (four single-precision numbers, widened),
// store, set, add, sub, mul, div, abs, min, max, lt, le, gt, nlt, ngt (masks),
// both, flip (a with its sign turned where s is negative) and bits (one bit
// per lane, lane 0 lowest).

#include <cstdint>
#include <cstring>

#include "game/sim/collision/ray_records.hpp"

namespace game::sim::collision::lanes {

// The ray, the same in every lane and for every record of one walk.
template <class P>
struct RayFrame {
    typename P::V origin[3];
    typename P::V direction[3];
    typename P::V inverse[3];
    int near[3];  // 1 when the maximum is the side a ray enters a slab by
    double o[3];  // the origin and 1 / direction, one lane
    double inv[3];
};

template <class P>
RayFrame<P> ray_frame(const WideRay& r) {
    RayFrame<P> f;
    for (int a = 0; a < 3; ++a) {
        f.o[a] = r.origin[a];
        f.inv[a] = r.inverse[a];
        f.origin[a] = P::set(r.origin[a]);
        f.direction[a] = P::set(r.direction[a]);
        f.inverse[a] = P::set(r.inverse[a]);
        f.near[a] = r.inverse[a] < 0.0 ? 1 : 0;
    }
    return f;
}

// The nearest hit so far.
struct Nearest4 {
    double best;
    std::uint32_t triangle = 0;
    bool found = false;
    const double* leaf = nullptr;
    std::uint32_t count = 0;
    std::uint32_t lane = 0;
};

// One axis of four slab tests. A ray parallel to the axis meets the lanes
// whose slab holds its origin. Otherwise t1 = (lo − o) / d and t2 = (hi − o)
// / d, and since lo ≤ hi in every box the smaller of the two is the one of
// the side the ray enters by: the near side's t joins tmin, the far side's
// tmax, as min(t1, t2) and max(t1, t2) would.
template <class P, bool Parallel>
void slab4(const float (&box)[2][record_lanes], int group, const RayFrame<P>& f, int axis, typename P::V& tmin,
           typename P::V& tmax, typename P::V& met) {
    const int at = group * wide_lanes;
    if constexpr (Parallel) {
        const typename P::V o = f.origin[axis];
        met = P::both(met, P::both(P::le(P::load_float(box[0] + at), o), P::le(o, P::load_float(box[1] + at))));
    } else {
        const int near = f.near[axis];
        const auto t_near = P::mul(P::sub(P::load_float(box[near] + at), f.origin[axis]), f.inverse[axis]);
        const auto t_far = P::mul(P::sub(P::load_float(box[1 - near] + at), f.origin[axis]), f.inverse[axis]);
        tmin = P::max(tmin, t_near);
        tmax = P::min(tmax, t_far);
    }
}

// The lanes of a record whose boxes the ray meets within [0, best], and each
// lane's entry (tmin). Only tmax depends on `best`, so a lane met now is met
// later exactly while its entry is still within the nearest hit by then. The
// boxes hold the children's own boxes, and a box that holds another is met
// whenever the other is (each step of the test is monotonic in the box's
// faces): a child not met here is not met by its own box either.
template <class P, bool PX, bool PY, bool PZ>
[[gnu::always_inline]] inline unsigned meets4(const RayNode& n, int group, const RayFrame<P>& f, double best, double* entry) {
    auto tmin = P::set(0.0);
    auto tmax = P::set(best);
    auto met = P::le(tmin, tmin);  // every lane
    slab4<P, PX>(n.box[0], group, f, 0, tmin, tmax, met);
    slab4<P, PY>(n.box[1], group, f, 1, tmin, tmax, met);
    slab4<P, PZ>(n.box[2], group, f, 2, tmin, tmax, met);
    P::store(entry + group * wide_lanes, tmin);
    return static_cast<unsigned>(P::bits(P::both(met, P::le(tmin, tmax))));
}

// All the lanes of a record, four at a time: bit k for lane k.
template <class P, bool PX, bool PY, bool PZ>
[[gnu::always_inline]] inline unsigned meets8(const RayNode& n, const RayFrame<P>& f, double best, double (&entry)[record_lanes]) {
    const unsigned low = meets4<P, PX, PY, PZ>(n, 0, f, best, entry);
    const unsigned high = meets4<P, PX, PY, PZ>(n, 1, f, best, entry);
    return low | high << wide_lanes;
}

// One axis of a leaf's own box, exactly as the plain walk tests a node.
template <class P, bool Parallel>
bool leaf_slab(const RayFrame<P>& f, int axis, const double* box, double& tmin, double& tmax) {
    const double o = f.o[axis];
    const double lo = box[2 * axis];
    const double hi = box[2 * axis + 1];
    if constexpr (Parallel) {
        return !(o < lo || hi < o);
    } else {
        const double t1 = (lo - o) * f.inv[axis];
        const double t2 = (hi - o) * f.inv[axis];
        const double near = t2 < t1 ? t2 : t1;
        const double far = t2 > t1 ? t2 : t1;
        tmin = near > tmin ? near : tmin;
        tmax = far < tmax ? far : tmax;
        return !(tmin > tmax);
    }
}

// Whether the ray meets a leaf's own box (of `count` triangles) within
// [0, best].
template <class P, bool PX, bool PY, bool PZ>
bool leaf_met(const double* leaf, std::uint32_t count, const RayFrame<P>& f, double best) {
    const double* box = leaf + leaf_box(count);
    double tmin = 0.0;
    double tmax = best;
    return leaf_slab<P, PX>(f, 0, box, tmin, tmax) && leaf_slab<P, PY>(f, 1, box, tmin, tmax) &&
           leaf_slab<P, PZ>(f, 2, box, tmin, tmax);
}

// The triangles of one leaf (the test of Möller and Trumbore, both faces),
// each lane as the plain walk tests one triangle; the hits are then taken in
// leaf order, strictly nearer only, so that among equally near triangles the
// first reached keeps the hit. They count only when the ray meets the leaf's
// own box against the nearest hit before the leaf, as the plain walk decides
// whether to test them at all: a leaf without hits changes nothing either
// way, so its box is read only when there are some, and a visit reads no
// more than the triangles' corners. (The record's box, which holds the
// leaf's own, is met already, so the leaf's box seldom turns hits away.)
template <class P, bool PX, bool PY, bool PZ>
[[gnu::always_inline]] inline void leaf4(const double* leaf, std::uint32_t count, const RayFrame<P>& f, Nearest4& nearest) {
    using V = typename P::V;
    const V* d = f.direction;
    const double* c = leaf + leaf_corners;
    const auto at = [&](int row) { return P::load(c + row * count); };
    const V a[3] = {at(0), at(1), at(2)};
    const V e1[3] = {at(3), at(4), at(5)};
    const V e2[3] = {at(6), at(7), at(8)};
    // p = direction × e2
    const V p[3] = {P::sub(P::mul(d[1], e2[2]), P::mul(d[2], e2[1])),
                    P::sub(P::mul(d[2], e2[0]), P::mul(d[0], e2[2])),
                    P::sub(P::mul(d[0], e2[1]), P::mul(d[1], e2[0]))};
    const V det = P::add(P::add(P::mul(e1[0], p[0]), P::mul(e1[1], p[1])), P::mul(e1[2], p[2]));
    // s = origin − a
    const V s[3] = {P::sub(f.origin[0], a[0]), P::sub(f.origin[1], a[1]), P::sub(f.origin[2], a[2])};
    const V su = P::add(P::add(P::mul(s[0], p[0]), P::mul(s[1], p[1])), P::mul(s[2], p[2]));
    // q = s × e1
    const V q[3] = {P::sub(P::mul(s[1], e1[2]), P::mul(s[2], e1[1])),
                    P::sub(P::mul(s[2], e1[0]), P::mul(s[0], e1[2])),
                    P::sub(P::mul(s[0], e1[1]), P::mul(s[1], e1[0]))};
    const V dv = P::add(P::add(P::mul(d[0], q[0]), P::mul(d[1], q[1])), P::mul(d[2], q[2]));
    const V et = P::add(P::add(P::mul(e2[0], q[0]), P::mul(e2[1], q[1])), P::mul(e2[2], q[2]));

    const V parallel_limit = P::set(9.5367431640625e-7);  // 2^-20
    const V u = P::div(su, det);
    const V v = P::div(dv, det);
    const V t = P::div(et, det);
    const V below_edge = P::set(-0.0001);
    const V beyond_edge = P::set(1.0001);
    V ok = P::nlt(P::abs(det), parallel_limit);
    ok = P::both(ok, P::both(P::ngt(u, beyond_edge), P::nlt(u, below_edge)));
    ok = P::both(ok, P::both(P::nlt(v, below_edge), P::ngt(P::add(u, v), beyond_edge)));
    ok = P::both(ok, P::both(P::gt(t, P::set(0.0)), P::lt(t, P::set(nearest.best))));
    unsigned hits = static_cast<unsigned>(P::bits(ok)) & ((1u << count) - 1u);
    if (hits == 0) return;
    if (!leaf_met<P, PX, PY, PZ>(leaf, count, f, nearest.best)) return;
    double ts[wide_lanes];
    P::store(ts, t);
    for (; hits != 0; hits &= hits - 1) {
        const unsigned k = static_cast<unsigned>(__builtin_ctz(hits));
        if (!(ts[k] < nearest.best)) continue;
        std::uint32_t triangle;
        std::memcpy(&triangle, reinterpret_cast<const char*>(leaf + leaf_triangles(count)) + 4 * k, 4);
        nearest = {ts[k], triangle & ((1u << leaf_index_bits) - 1u), true, leaf, count, k};
    }
}

// Depth first over the records, children in lane order: the first child met
// is entered at once and the others are kept, with their entries, until the
// walk comes back to them; a kept child is entered only while its entry is
// within the nearest hit by then; a leaf's hits count only when its own box
// is met against the nearest hit at that moment, as the plain walk of the
// binary tree decides whether to test its triangles. The records' tests skip only what holds no
// such leaf (a box that holds another is met whenever the other is, so
// testing a descendant without its parents, a wider box, or a box earlier
// against a farther nearest hit, skips nothing the plain walk tests), and
// the leaves come in the plain walk's order: every triangle is tested
// exactly when that walk tests it, against the same nearest hit.
template <class P, bool PX, bool PY, bool PZ>
void ray_walk(const RayNode* nodes, const double* leaves, WideRay& ray) {
    const RayFrame<P> f = ray_frame<P>(ray);
    Nearest4 nearest{ray.best};
    std::uint32_t kept[wide_stack_size];
    double kept_entry[wide_stack_size];
    std::size_t depth = 0;
    std::uint32_t next = 0;  // the root's record
    for (;;) {
        if ((next & ray_leaf) != 0) {
            const double* leaf = leaves + 2 * std::size_t{(next & ~ray_leaf) >> 3};
            leaf4<P, PX, PY, PZ>(leaf, next & 7u, f, nearest);
        } else {
            const RayNode& n = nodes[next];
            double entry[record_lanes];
            unsigned met = meets8<P, PX, PY, PZ>(n, f, nearest.best, entry) & n.lanes;
            if (met != 0) {
                if (depth + record_lanes - 1 > wide_stack_size) traversal_stack_overflow();
                const unsigned first = static_cast<unsigned>(__builtin_ctz(met));
                // The others, last lane first, so that they come back in order.
                for (met &= met - 1; met != 0;) {
                    const unsigned k = 31u - static_cast<unsigned>(__builtin_clz(met));
                    kept[depth] = n.child[k];
                    kept_entry[depth++] = entry[k];
                    met &= ~(1u << k);
                }
                next = n.child[first];
                continue;
            }
        }
        // Back to the last kept child still within the nearest hit.
        for (;;) {
            if (depth == 0) {
                ray.best = nearest.best;
                ray.triangle = nearest.triangle;
                ray.found = nearest.found;
                ray.leaf = nearest.leaf;
                ray.count = nearest.count;
                ray.lane = nearest.lane;
                return;
            }
            --depth;
            if (kept_entry[depth] <= nearest.best) break;
        }
        next = kept[depth];
    }
}

// The form for the axes the ray runs parallel to, so that the tests of each
// record are straight-line code.
template <class P>
void ray4(const RayNode* nodes, const double* leaves, WideRay& ray) {
    switch (ray.parallel & 7) {
        case 0:
            return ray_walk<P, false, false, false>(nodes, leaves, ray);
        case 1:
            return ray_walk<P, true, false, false>(nodes, leaves, ray);
        case 2:
            return ray_walk<P, false, true, false>(nodes, leaves, ray);
        case 3:
            return ray_walk<P, true, true, false>(nodes, leaves, ray);
        case 4:
            return ray_walk<P, false, false, true>(nodes, leaves, ray);
        case 5:
            return ray_walk<P, true, false, true>(nodes, leaves, ray);
        case 6:
            return ray_walk<P, false, true, true>(nodes, leaves, ray);
        default:
            return ray_walk<P, true, true, true>(nodes, leaves, ray);
    }
}

}  // namespace game::sim::collision::lanes
