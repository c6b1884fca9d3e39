#pragma once
// The tree as a ray cast walks it: one record per interior node of the
// world's tree, holding the boxes of both its children side by side, so that
// one visit tests the two children together, a lane each. Made from the
// world's nodes, in their pre-order, and holding nothing they do not: the
// cast still meets every box the plain walk of the tree meets, in the same
// order and against the same nearest hit.

#include <cstdint>
#include <span>
#include <vector>

#include "game/sim/collision/bvh.hpp"

namespace game::sim::collision {

struct alignas(64) RayNode {
    // Lane 0 holds the left child's box, lane 1 the right child's.
    double min_x[2];
    double max_x[2];
    double min_y[2];
    double max_y[2];
    double min_z[2];
    double max_z[2];
    // An interior child: the index of its own record. A leaf: ray_leaf, its
    // first slot in the tree's order shifted up by three, and its count.
    std::uint32_t child[2];
};

inline constexpr std::uint32_t ray_leaf = 0x80000000u;

// A leaf child's reference: slots order[first .. first + count], count 1 to 4.
inline constexpr std::uint32_t ray_leaf_ref(std::uint32_t first, std::uint32_t count) {
    return ray_leaf | first << 3 | count;
}

// The records of every interior node of `nodes`, the root's first (none for
// a tree that is a single leaf). A node whose children lie outside the list
// stops the program.
std::vector<RayNode> ray_tree(std::span<const BvhNode> nodes);

}  // namespace game::sim::collision
