#pragma once
// The bounding-volume tree of a collision world: a flat array of nodes in
// depth-first pre-order (root first, a left child right after its parent)
// over a separate permutation of the triangles, so that a query walks it with
// a fixed stack and reads each leaf's triangles from one contiguous run.

#include <cstdint>
#include <span>
#include <vector>

#include "game/sim/collision/box.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::collision {

// One cache line each, so that testing a node reads one line.
struct alignas(64) BvhNode {
    Vec3 min;
    Vec3 max;
    // A leaf (count ≥ 1) holds order[first .. first + count]; an interior node
    // (count = 0) keeps its right child's index in `first`.
    std::uint32_t first = 0;
    std::uint32_t count = 0;

    bool is_leaf() const { return count != 0; }
};

// Leaves hold at most this many triangles.
inline constexpr std::uint32_t leaf_capacity = 4;

// Pending nodes a query may hold; the tree is balanced, so a world within
// the triangle limit never comes near it.
inline constexpr std::size_t traversal_stack_size = 64;

// Stops the program: the traversal stack is full.
[[noreturn]] void traversal_stack_overflow();

// Appends the subtree over order[start .. end] to `nodes` and returns its
// root's index. The split is unique (centroid coordinate, then triangle
// index), so the tree depends only on the triangles; large subtrees are built
// on the data-parallel pool, each into the node slots it will always have.
std::uint32_t build_recursive(std::vector<BvhNode>& nodes, std::span<std::uint32_t> order,
                              std::span<const Vec3> centroids, std::span<const Box> boxes,
                              std::uint32_t start, std::uint32_t end);

// The same subtree, made by selecting each node's split among its triangles
// as the definition above reads. build_recursive makes the tree this way when
// a box or centroid coordinate is not a finite number well inside the
// world's reach or is a negative zero; otherwise it sorts each axis once, and
// the two give the same bits.
std::uint32_t build_recursive_by_selection(std::vector<BvhNode>& nodes, std::span<std::uint32_t> order,
                                           std::span<const Vec3> centroids, std::span<const Box> boxes,
                                           std::uint32_t start, std::uint32_t end);

// How many nodes the subtree over `count` triangles has.
std::uint32_t subtree_node_count(std::uint32_t count);

}  // namespace game::sim::collision
