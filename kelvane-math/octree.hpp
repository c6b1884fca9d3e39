#pragma once
// A static spatial index over triangles: nodes whose boxes split into eight
// octants until a leaf holds at most 32 triangles. Built once, whole.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include <glm/vec3.hpp>

#include "kelvane-math/aabb.hpp"

namespace kelvane_math {

struct OctreeLeaf {
    // Positions in the input list of the triangles whose boxes overlap
    // `bounds`.
    std::vector<std::uint32_t> indices;
    AxisAlignedBoundingBox bounds;

    friend bool operator==(const OctreeLeaf&, const OctreeLeaf&) = default;
};

struct OctreeBranch {
    AxisAlignedBoundingBox bounds;
    // Octant i is the upper half in x when bit 0 is set, in z for bit 1 and in
    // y for bit 2.
    std::array<std::size_t, 8> leaves{};

    friend bool operator==(const OctreeBranch&, const OctreeBranch&) = default;
};

using OctreeNode = std::variant<OctreeLeaf, OctreeBranch>;
using Triangle = std::array<glm::vec3, 3>;

class Octree {
public:
    static constexpr std::size_t split_limit = 32;
    // No node splits deeper than this, whatever it holds.
    static constexpr int max_depth = 32;

    explicit Octree(std::span<const Triangle> triangles);

    // Appends the subtree over `bounds` and `indices`, children first, and
    // gives its top node's position.
    static std::size_t build_recursive(std::vector<OctreeNode>& nodes, std::span<const Triangle> triangles,
                                       const AxisAlignedBoundingBox& bounds,
                                       std::vector<std::uint32_t> indices);

    // A node's children always stand before it; the root is the last node.
    std::vector<OctreeNode> nodes;
    std::size_t root = 0;
};

// Whether two boxes overlap; touching counts, not-a-number separates nothing.
bool boxes_overlap(const AxisAlignedBoundingBox& a, const AxisAlignedBoundingBox& b);

}  // namespace kelvane_math
