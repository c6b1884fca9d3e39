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

Slab slab(Fixed origin, Fixed direction) {
    if (direction.abs() < parallel_limit) return {true, origin, Fixed(0.0)};
    return {false, origin, Fixed(1.0) / direction};
}

}  // namespace

std::optional<RayHit> CollisionWorld::raycast(Vec3 origin, Vec3 direction, Fixed max_distance) const {
    std::optional<RayHit> hit;
    if (nodes.empty()) return hit;
    if (ray_triangles.size() != order.size()) {
        common::panic("a collision world's ray triangles are out of step with its tree");
    }
    const RaySlabs slabs{slab(origin.x, direction.x), slab(origin.y, direction.y),
                         slab(origin.z, direction.z)};
    Fixed best = max_distance;
    std::optional<std::uint32_t> hit_slot;

    std::array<std::uint32_t, traversal_stack_size> stack;
    std::size_t depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const std::uint32_t index = stack[--depth];
        const BvhNode& node = nodes[index];
        if (!slabs.meets(node, best)) continue;
        if (!node.is_leaf()) {
            if (depth + 1 >= traversal_stack_size) traversal_stack_overflow();
            stack[depth++] = node.first;
            stack[depth++] = index + 1;
            continue;
        }
        for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
            const RayTriangle& tri = ray_triangles[k];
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
            if (!(t > Fixed(0.0) && t < best)) continue;
            // Strictly nearer only: among equally near triangles the first
            // reached keeps the hit.
            best = t;
            hit_slot = k;
        }
    }
    if (!hit_slot) return hit;
    const std::uint32_t i = order[*hit_slot];
    return RayHit{best, direction * best + origin, triangles[i].normal, i, triangles[i].surface};
}

}  // namespace game::sim::collision
