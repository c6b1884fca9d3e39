#include <emmintrin.h>

#include <array>

#include "common/panic.hpp"

#include "game/sim/collision/world.hpp"

namespace game::sim::collision {

namespace {

// Directions closer to zero than this on an axis run parallel to its slabs,
// and determinants closer to zero than this mean a ray along the face.
constexpr Fixed parallel_limit(9.5367431640625e-7);  // 2^-20

// Edge tolerance in barycentric coordinates, so that a ray through a shared
// edge hits one of its triangles.
constexpr Fixed below_edge(-0.0001);
constexpr Fixed beyond_edge(1.0001);

// One axis of the slab test, prepared once per ray: 1 / d is the same for
// every node, so it is formed once.
struct Slab {
    bool parallel;
    Fixed origin;
    Fixed inverse;
};

Slab slab(Fixed origin, Fixed direction) {
    if (direction.abs() < parallel_limit) return {true, origin, Fixed(0.0)};
    return {false, origin, Fixed(1.0) / direction};
}

// One axis: false when the ray misses the slab [lo, hi] within the span
// [tmin, tmax] the earlier axes left.
bool within_slab(const Slab& s, Fixed lo, Fixed hi, Fixed& tmin, Fixed& tmax) {
    if (s.parallel) return !(s.origin < lo || hi < s.origin);
    const Fixed t1 = (lo - s.origin) * s.inverse;
    const Fixed t2 = (hi - s.origin) * s.inverse;
    tmin = tmin.max(t1.min(t2));
    tmax = tmax.min(t1.max(t2));
    return !(tmin > tmax);
}

struct RaySlabs {
    Slab x, y, z;

    // Whether the ray meets the box within [0, best], axis by axis. A box
    // touched exactly (tmin = tmax) is met.
    bool meets(const BvhNode& node, Fixed best) const {
        Fixed tmin(0.0);
        Fixed tmax = best;
        return within_slab(x, node.min.x, node.max.x, tmin, tmax) &&
               within_slab(y, node.min.y, node.max.y, tmin, tmax) &&
               within_slab(z, node.min.z, node.max.z, tmin, tmax);
    }
};

// The nearest hit so far: its distance and its slot in the tree's order.
struct Nearest {
    Fixed best;
    std::uint32_t slot = 0;
    bool found = false;
};

// The triangles of one leaf, in leaf order (the test of Möller and
// Trumbore, both faces). Strictly nearer only: among equally near triangles
// the first reached keeps the hit.
void test_leaf(std::span<const RayTriangle> triangles, std::uint32_t first, std::uint32_t count, Vec3 origin,
               Vec3 direction, Nearest& nearest) {
    for (std::uint32_t k = first; k < first + count; ++k) {
        const RayTriangle& tri = triangles[k];
        const Vec3 e1 = tri.ab;
        const Vec3 e2 = tri.ac;
        const Vec3 p = direction.cross(e2);
        const Fixed det = e1.dot(p);
        if (det.abs() < parallel_limit) continue;
        const Vec3 s = origin - tri.a;
        const Fixed u = s.dot(p) / det;
        if (u > beyond_edge || u < below_edge) continue;
        const Vec3 q = s.cross(e1);
        const Fixed v = direction.dot(q) / det;
        if (v < below_edge || u + v > beyond_edge) continue;
        const Fixed t = e2.dot(q) / det;
        if (!(t > Fixed(0.0) && t < nearest.best)) continue;
        nearest = {t, k, true};
    }
}

// The walk the tree's definition gives, node by node: pop a node, test its
// box against the nearest hit so far, test a leaf's triangles, push the
// right child and then the left. It serves rays of numbers that are not
// finite, whose slab tests the paired walk does not copy exactly.
void plain_walk(const CollisionWorld& w, Vec3 origin, Vec3 direction, Nearest& nearest) {
    const RaySlabs slabs{slab(origin.x, direction.x), slab(origin.y, direction.y),
                         slab(origin.z, direction.z)};
    std::array<std::uint32_t, traversal_stack_size> stack;
    std::size_t depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const std::uint32_t index = stack[--depth];
        const BvhNode& node = w.nodes[index];
        if (!slabs.meets(node, nearest.best)) continue;
        if (!node.is_leaf()) {
            if (depth + 1 >= traversal_stack_size) traversal_stack_overflow();
            stack[depth++] = node.first;
            stack[depth++] = index + 1;
            continue;
        }
        test_leaf(w.ray_triangles, node.first, node.count, origin, direction, nearest);
    }
}

// One axis of both children's slab tests, as `within_slab` does it for one
// box; for a ray parallel to the axis, `met` loses the lanes whose slab does
// not hold the origin.
template <bool Parallel>
void paired_axis(const double* lo, const double* hi, __m128d origin, __m128d inverse, __m128d& tmin,
                 __m128d& tmax, __m128d& met) {
    const __m128d l = _mm_load_pd(lo);
    const __m128d h = _mm_load_pd(hi);
    if constexpr (Parallel) {
        met = _mm_and_pd(met, _mm_and_pd(_mm_cmple_pd(l, origin), _mm_cmple_pd(origin, h)));
    } else {
        const __m128d t1 = _mm_mul_pd(_mm_sub_pd(l, origin), inverse);
        const __m128d t2 = _mm_mul_pd(_mm_sub_pd(h, origin), inverse);
        tmin = _mm_max_pd(tmin, _mm_min_pd(t1, t2));
        tmax = _mm_min_pd(tmax, _mm_max_pd(t1, t2));
    }
}

// The same walk over the paired records: both children of a node are tested
// when it is reached, the left one entered at once and the right one kept
// with its entry until the left subtree is done. Only tmax depends on the
// nearest hit, so a kept child is met later exactly while its entry is
// within the nearest hit by then: every box, and every triangle, is tested
// in the same order against the same nearest hit as in the plain walk. One
// form per set of axes the ray runs parallel to, so that the tests of each
// node are straight-line code.
template <bool PX, bool PY, bool PZ>
void paired_walk(const CollisionWorld& w, const RaySlabs& slabs, Vec3 origin, Vec3 direction,
                 Nearest& nearest) {
    const __m128d ox = _mm_set1_pd(slabs.x.origin.to_f64());
    const __m128d oy = _mm_set1_pd(slabs.y.origin.to_f64());
    const __m128d oz = _mm_set1_pd(slabs.z.origin.to_f64());
    const __m128d ix = _mm_set1_pd(slabs.x.inverse.to_f64());
    const __m128d iy = _mm_set1_pd(slabs.y.inverse.to_f64());
    const __m128d iz = _mm_set1_pd(slabs.z.inverse.to_f64());
    const __m128d all = _mm_castsi128_pd(_mm_set1_epi32(-1));
    std::array<std::uint32_t, traversal_stack_size> kept;
    std::array<double, traversal_stack_size> kept_entry;
    std::size_t depth = 0;
    std::uint32_t next = 0;  // the root's record
    for (;;) {
        if ((next & ray_leaf) != 0) {
            test_leaf(w.ray_triangles, (next & ~ray_leaf) >> 3, next & 7u, origin, direction, nearest);
        } else {
            const RayNode& n = w.ray_nodes[next];
            if (depth + 1 >= traversal_stack_size) traversal_stack_overflow();
            __m128d tmin = _mm_setzero_pd();
            __m128d tmax = _mm_set1_pd(nearest.best.to_f64());
            __m128d met = all;
            paired_axis<PX>(n.min_x, n.max_x, ox, ix, tmin, tmax, met);
            paired_axis<PY>(n.min_y, n.max_y, oy, iy, tmin, tmax, met);
            paired_axis<PZ>(n.min_z, n.max_z, oz, iz, tmin, tmax, met);
            met = _mm_and_pd(met, _mm_cmple_pd(tmin, tmax));
            const int both = _mm_movemask_pd(met);
            if ((both & 1) != 0) {
                if ((both & 2) != 0) {
                    kept[depth] = n.child[1];
                    _mm_storeh_pd(&kept_entry[depth++], tmin);
                }
                next = n.child[0];
                continue;
            }
            if ((both & 2) != 0) {
                next = n.child[1];
                continue;
            }
        }
        // Back to the last kept child still within the nearest hit.
        for (;;) {
            if (depth == 0) return;
            --depth;
            if (kept_entry[depth] <= nearest.best.to_f64()) break;
        }
        next = kept[depth];
    }
}

using PairedWalk = void (*)(const CollisionWorld&, const RaySlabs&, Vec3, Vec3, Nearest&);

// The form for the axes a ray runs parallel to: bit 0 x, bit 1 y, bit 2 z.
constexpr std::array<PairedWalk, 8> paired_walks{
    paired_walk<false, false, false>, paired_walk<true, false, false>, paired_walk<false, true, false>,
    paired_walk<true, true, false>,   paired_walk<false, false, true>, paired_walk<true, false, true>,
    paired_walk<false, true, true>,   paired_walk<true, true, true>,
};

}  // namespace

std::optional<RayHit> CollisionWorld::raycast(Vec3 origin, Vec3 direction, Fixed max_distance) const {
    std::optional<RayHit> hit;
    if (nodes.empty()) return hit;
    if (ray_triangles.size() != order.size() || (!nodes[0].is_leaf() && ray_nodes.empty())) {
        common::panic("a collision world's ray records are out of step with its tree");
    }
    Nearest nearest{max_distance};
    const bool finite = origin.x.is_finite() && origin.y.is_finite() && origin.z.is_finite() &&
                        direction.x.is_finite() && direction.y.is_finite() && direction.z.is_finite() &&
                        max_distance.is_finite();
    const RaySlabs slabs{slab(origin.x, direction.x), slab(origin.y, direction.y),
                         slab(origin.z, direction.z)};
    if (!finite) {
        plain_walk(*this, origin, direction, nearest);
    } else if (slabs.meets(nodes[0], nearest.best)) {
        if (nodes[0].is_leaf()) {
            test_leaf(ray_triangles, nodes[0].first, nodes[0].count, origin, direction, nearest);
        } else {
            const int parallel =
                (slabs.x.parallel ? 1 : 0) | (slabs.y.parallel ? 2 : 0) | (slabs.z.parallel ? 4 : 0);
            paired_walks[parallel](*this, slabs, origin, direction, nearest);
        }
    }
    if (!nearest.found) return hit;
    const std::uint32_t i = order[nearest.slot];
    return RayHit{nearest.best, direction * nearest.best + origin, triangles[i].normal, i,
                  triangles[i].surface};
}

}  // namespace game::sim::collision
