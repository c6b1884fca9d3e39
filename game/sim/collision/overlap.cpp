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

// The query box against both children of a node at once, inclusively on
// every axis as Box::overlaps does it: bit 0 the left child, bit 1 the right.
struct PairedBox {
    __m128d min[3];
    __m128d max[3];

    explicit PairedBox(const Box& box)
        : min{_mm_set1_pd(box.min.x.to_f64()), _mm_set1_pd(box.min.y.to_f64()),
              _mm_set1_pd(box.min.z.to_f64())},
          max{_mm_set1_pd(box.max.x.to_f64()), _mm_set1_pd(box.max.y.to_f64()),
              _mm_set1_pd(box.max.z.to_f64())} {}

    int children(const RayNode& n) const {
        const double* lo[3] = {n.min_x, n.min_y, n.min_z};
        const double* hi[3] = {n.max_x, n.max_y, n.max_z};
        __m128d met = _mm_castsi128_pd(_mm_set1_epi32(-1));
        for (int a = 0; a < 3; ++a) {
            met = _mm_and_pd(met, _mm_cmple_pd(_mm_load_pd(lo[a]), max[a]));
            met = _mm_and_pd(met, _mm_cmple_pd(min[a], _mm_load_pd(hi[a])));
        }
        return _mm_movemask_pd(met);
    }
};

}  // namespace

// Depth first, left child first, over the paired records: the left child met
// is entered at once and the right one kept for later. Whether a box is met
// does not change during the walk, so this lists exactly what a walk testing
// each node when it is popped lists, in the same order.
void CollisionWorld::triangles_overlapping(const Box& box, std::vector<std::uint32_t>& out) const {
    out.clear();
    if (nodes.empty()) return;
    if (!box.overlaps({nodes[0].min, nodes[0].max})) return;
    if (nodes[0].is_leaf()) {
        list_leaf(*this, box, nodes[0].first, nodes[0].count, out);
        return;
    }
    if (ray_nodes.empty()) common::panic("a collision world's ray records are out of step with its tree");
    const PairedBox query(box);
    std::array<std::uint32_t, traversal_stack_size> kept;
    std::size_t depth = 0;
    std::uint32_t next = 0;
    for (;;) {
        if ((next & ray_leaf) != 0) {
            list_leaf(*this, box, (next & ~ray_leaf) >> 3, next & 7u, out);
        } else {
            const RayNode& n = ray_nodes[next];
            if (depth + 1 >= traversal_stack_size) traversal_stack_overflow();
            const int met = query.children(n);
            if ((met & 1) != 0) {
                if ((met & 2) != 0) kept[depth++] = n.child[1];
                next = n.child[0];
                continue;
            }
            if ((met & 2) != 0) {
                next = n.child[1];
                continue;
            }
        }
        if (depth == 0) return;
        next = kept[--depth];
    }
}

}  // namespace game::sim::collision
