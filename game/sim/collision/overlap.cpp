#include <emmintrin.h>

#include <array>

#include "common/panic.hpp"
#include "game/sim/collision/world.hpp"

namespace game::sim::collision {

namespace {

void list_leaf(const CollisionWorld& w, const Box& box, std::uint32_t first, std::uint32_t count,
               std::vector<std::uint32_t>& out) {
    for (std::uint32_t k = first; k < first + count; ++k) {
        const std::uint32_t i = w.order[k];
        const Triangle& t = w.triangles[i];
        if (box.overlaps(Box::around(t.a, t.b, t.c))) out.push_back(i);
    }
}

// Four single-precision numbers of a record, widened: lanes 0 and 1, 2 and 3.
void widened(const float* p, __m128d& lanes01, __m128d& lanes23) {
    const __m128 f = _mm_load_ps(p);
    lanes01 = _mm_cvtps_pd(f);
    lanes23 = _mm_cvtps_pd(_mm_movehl_ps(f, f));
}

// The query box against the children of a record, four at once, inclusively
// on every axis as Box::overlaps does it: bit k for lane k. The records'
// boxes hold the children's own boxes, so a child missed here holds no
// triangle whose box overlaps the query; a leaf met here tests each of its
// triangles' own boxes.
struct WideBox {
    __m128d min[3];
    __m128d max[3];

    explicit WideBox(const Box& box)
        : min{_mm_set1_pd(box.min.x.to_f64()), _mm_set1_pd(box.min.y.to_f64()),
              _mm_set1_pd(box.min.z.to_f64())},
          max{_mm_set1_pd(box.max.x.to_f64()), _mm_set1_pd(box.max.y.to_f64()),
              _mm_set1_pd(box.max.z.to_f64())} {}

    unsigned children(const RayNode& n) const {
        unsigned met = 0;
        for (int group = 0; group < record_lanes; group += wide_lanes) {
            __m128d lo = _mm_castsi128_pd(_mm_set1_epi32(-1));
            __m128d hi = lo;
            for (int a = 0; a < 3; ++a) {
                __m128d min01, min23, max01, max23;
                widened(n.box[a][0] + group, min01, min23);
                widened(n.box[a][1] + group, max01, max23);
                lo = _mm_and_pd(lo, _mm_and_pd(_mm_cmple_pd(min01, max[a]), _mm_cmple_pd(min[a], max01)));
                hi = _mm_and_pd(hi, _mm_and_pd(_mm_cmple_pd(min23, max[a]), _mm_cmple_pd(min[a], max23)));
            }
            met |= static_cast<unsigned>(_mm_movemask_pd(lo) | _mm_movemask_pd(hi) << 2) << group;
        }
        return met & n.lanes;
    }
};

// The walk the tree's definition gives, for worlds without wide records:
// pop a node, test it, list a leaf's triangles, push the right child and
// then the left.
void plain_walk(const CollisionWorld& w, const Box& box, std::vector<std::uint32_t>& out) {
    std::array<std::uint32_t, traversal_stack_size> stack;
    std::size_t depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const std::uint32_t index = stack[--depth];
        const BvhNode& node = w.nodes[index];
        if (!box.overlaps({node.min, node.max})) continue;
        if (node.is_leaf()) {
            list_leaf(w, box, node.first, node.count, out);
            continue;
        }
        if (depth + 1 >= traversal_stack_size) traversal_stack_overflow();
        stack[depth++] = node.first;
        stack[depth++] = index + 1;
    }
}

}  // namespace

// Depth first, children in lane order, over the wide records: the first
// child met is entered at once and the others kept for later. Whether a box
// is met does not change during the walk, a box that holds another is met
// whenever the other is, and a triangle is listed only when its own box
// overlaps, so this lists exactly what the plain walk lists, in its order.
void CollisionWorld::triangles_overlapping(const Box& box, std::vector<std::uint32_t>& out) const {
    out.clear();
    if (nodes.empty()) return;
    if (ray.empty()) {
        plain_walk(*this, box, out);
        return;
    }
    if (!box.overlaps({nodes[0].min, nodes[0].max})) return;
    const WideBox query(box);
    std::array<std::uint32_t, wide_stack_size> kept;
    std::size_t depth = 0;
    std::uint32_t next = 0;
    for (;;) {
        if ((next & ray_leaf) != 0) {
            const double* leaf = ray.leaves.data() + 2 * std::size_t{(next & ~ray_leaf) >> 3};
            for (std::uint32_t k = 0; k < (next & 7u); ++k) {
                const std::uint32_t i = leaf_triangle(leaf, next & 7u, k);
                const Triangle& t = triangles[i];
                if (box.overlaps(Box::around(t.a, t.b, t.c))) out.push_back(i);
            }
        } else {
            unsigned met = query.children(ray.nodes[next]);
            if (met != 0) {
                if (depth + record_lanes - 1 > wide_stack_size) traversal_stack_overflow();
                const RayNode& n = ray.nodes[next];
                const unsigned first = static_cast<unsigned>(__builtin_ctz(met));
                for (met &= met - 1; met != 0;) {
                    const unsigned k = 31u - static_cast<unsigned>(__builtin_clz(met));
                    kept[depth++] = n.child[k];
                    met &= ~(1u << k);
                }
                next = n.child[first];
                continue;
            }
        }
        if (depth == 0) return;
        next = kept[--depth];
    }
}

}  // namespace game::sim::collision
