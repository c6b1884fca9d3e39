#pragma once
// The collapsed tree a ray cast and an overlap query walk (ray_records.hpp),
// made from the world's nodes, triangles and order and holding nothing they
// do not. A record's children are the descendants of a node of the world's
// tree up to three levels below it (a leaf child standing for itself, an
// interior one chosen by its height), in the tree's left-to-right order, and
// records are in pre-order: a walk that keeps each child met until it is
// reached meets the leaves the plain walk of the tree meets, in its order.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "game/sim/collision/bvh.hpp"
#include "game/sim/collision/large_pages.hpp"
#include "game/sim/collision/ray_records.hpp"
#include "game/sim/collision/triangle.hpp"

namespace game::sim::collision {

// A leaf child's reference: the leaf at leaves[2 * at], of count 1 to 4.
inline constexpr std::uint32_t ray_leaf_ref(std::uint32_t at, std::uint32_t count) {
    return ray_leaf | at << 3 | count;
}

// A leaf's triangle in lane k (k below its count), its index in the world.
std::uint32_t leaf_triangle(const double* leaf, std::uint32_t count, std::uint32_t k);

// The normal and surface of a leaf's triangle in lane k (k below its count),
// the world triangle's own.
Vec3 leaf_normal(const double* leaf, std::uint32_t count, std::uint32_t k);
SurfaceKind leaf_surface(const double* leaf, std::uint32_t count, std::uint32_t k);

struct RayTree {
    // Lists of megabytes, in large pages.
    std::vector<RayNode, LargePages<RayNode>> nodes;  // the root's record first
    std::vector<double, LargePages<double>> leaves;   // the leaves, one after another (ray_records.hpp)

    bool empty() const { return nodes.empty(); }
};

// The records of a world's tree, made in `out`'s lists (so that a rebuilt
// world reuses their memory). None for a tree that is a single leaf, for a
// world of more triangles than a leaf can name, for one
// deeper than a plain walk of it can go without filling its stack (the plain
// walk then stops the program as it must), and for one with a box that is
// not finite: queries walk the plain tree when there are none. A node whose
// children lie outside the list stops the program.
void ray_tree(std::span<const BvhNode> nodes, std::span<const Triangle> triangles,
              std::span<const std::uint32_t> order, RayTree& out);

}  // namespace game::sim::collision
