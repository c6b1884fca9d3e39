#include <array>

#include "common/panic.hpp"

#include "game/sim/collision/faces4.hpp"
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
[[gnu::always_inline]] inline bool within_slab(const Slab& s, Fixed lo, Fixed hi, Fixed& tmin, Fixed& tmax) {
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

// The nearest hit so far: its distance and its triangle.
struct Nearest {
    Fixed best;
    std::uint32_t triangle = 0;
    bool found = false;
};

// The triangles of one leaf, in leaf order (the test of Möller and
// Trumbore, both faces). Strictly nearer only: among equally near triangles
// the first reached keeps the hit.
void test_leaf(const CollisionWorld& w, const BvhNode& leaf, Vec3 origin, Vec3 direction, Nearest& nearest) {
    for (std::uint32_t k = leaf.first; k < leaf.first + leaf.count; ++k) {
        const std::uint32_t i = w.order[k];
        const Triangle& tri = w.triangles[i];
        const Vec3 e1 = tri.b - tri.a;
        const Vec3 e2 = tri.c - tri.a;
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
        nearest = {t, i, true};
    }
}

// The walk the tree's definition gives, node by node: pop a node, test its
// box against the nearest hit so far, test a leaf's triangles, push the
// right child and then the left. It serves rays of numbers that are not
// finite, whose slab tests the wide walk does not copy exactly, and worlds
// without wide records.
void plain_walk(const CollisionWorld& w, const RaySlabs& slabs, Vec3 origin, Vec3 direction,
                Nearest& nearest) {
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
        test_leaf(w, node, origin, direction, nearest);
    }
}

}  // namespace

std::optional<RayHit> CollisionWorld::raycast(Vec3 origin, Vec3 direction, Fixed max_distance) const {
    std::optional<RayHit> hit;
    if (nodes.empty()) return hit;
    Nearest nearest{max_distance};
    const bool finite = origin.x.is_finite() && origin.y.is_finite() && origin.z.is_finite() &&
                        direction.x.is_finite() && direction.y.is_finite() && direction.z.is_finite() &&
                        max_distance.is_finite();
    const RaySlabs slabs{slab(origin.x, direction.x), slab(origin.y, direction.y),
                         slab(origin.z, direction.z)};
    if (!finite || ray.empty()) {
        plain_walk(*this, slabs, origin, direction, nearest);
    } else {
        // The root's own box needs no test of its own: it holds every leaf's
        // box, so a ray that misses it misses every leaf too, and the walk
        // tests a leaf's triangles only when its box is met.
        WideRay r{{origin.x.to_f64(), origin.y.to_f64(), origin.z.to_f64()},
                  {direction.x.to_f64(), direction.y.to_f64(), direction.z.to_f64()},
                  {slabs.x.inverse.to_f64(), slabs.y.inverse.to_f64(), slabs.z.inverse.to_f64()},
                  (slabs.x.parallel ? 1 : 0) | (slabs.y.parallel ? 2 : 0) | (slabs.z.parallel ? 4 : 0),
                  max_distance.to_f64()};
        if (lane_form() == LaneForm::Avx2) {
            ray4_avx2(ray.nodes.data(), ray.leaves.data(), r);
        } else {
            ray4_two_lane(ray.nodes.data(), ray.leaves.data(), r);
        }
        // Answered from the hit's leaf, which the walk has just read.
        if (!r.found) return hit;
        const Fixed t(r.best);
        return RayHit{t, direction * t + origin, leaf_normal(r.leaf, r.count, r.lane), r.triangle,
                      leaf_surface(r.leaf, r.count, r.lane)};
    }
    if (!nearest.found) return hit;
    const Triangle& t = triangles[nearest.triangle];
    return RayHit{nearest.best, direction * nearest.best + origin, t.normal, nearest.triangle, t.surface};
}

}  // namespace game::sim::collision
