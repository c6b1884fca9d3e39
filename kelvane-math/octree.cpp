#include "kelvane-math/octree.hpp"

#include <algorithm>
#include <cmath>

namespace kelvane_math {

namespace {

// The widening of the root box, so no vertex lies on its faces.
constexpr float root_margin = 1.1920929e-7f;  // 2^-23

AxisAlignedBoundingBox triangle_box(const Triangle& triangle) {
    AxisAlignedBoundingBox box;
    for (const glm::vec3& vertex : triangle) box.add_point(vertex);
    return box;
}

std::size_t build(std::vector<OctreeNode>& nodes, std::span<const Triangle> triangles,
                  const AxisAlignedBoundingBox& bounds, std::vector<std::uint32_t> indices, int depth,
                  bool force_leaf) {
    if (force_leaf || indices.size() <= Octree::split_limit || depth >= Octree::max_depth) {
        nodes.emplace_back(OctreeLeaf{std::move(indices), bounds});
        return nodes.size() - 1;
    }
    const glm::vec3 centre = (bounds.max + bounds.min) * 0.5f;
    std::array<AxisAlignedBoundingBox, 8> octants;
    std::array<std::vector<std::uint32_t>, 8> collected;
    for (std::size_t i = 0; i < 8; ++i) {
        AxisAlignedBoundingBox& octant = octants[i];
        octant = bounds;
        (i & 1 ? octant.min.x : octant.max.x) = centre.x;
        (i & 2 ? octant.min.z : octant.max.z) = centre.z;
        (i & 4 ? octant.min.y : octant.max.y) = centre.y;
    }
    for (std::uint32_t index : indices) {
        const AxisAlignedBoundingBox box = triangle_box(triangles[index]);
        for (std::size_t i = 0; i < 8; ++i) {
            if (boxes_overlap(box, octants[i])) collected[i].push_back(index);
        }
    }
    // An octant that keeps every triangle while another octant holds some
    // too was not separated by the split: the triangles meet across it (a
    // fan around one point, copies of one triangle), and splitting again
    // would not separate them either.
    std::size_t non_empty = 0;
    for (const auto& list : collected) non_empty += list.empty() ? 0 : 1;
    OctreeBranch branch{bounds, {}};
    for (std::size_t i = 0; i < 8; ++i) {
        const bool unseparated = collected[i].size() == indices.size() && non_empty > 1;
        branch.leaves[i] =
            build(nodes, triangles, octants[i], std::move(collected[i]), depth + 1, unseparated);
    }
    nodes.emplace_back(branch);
    return nodes.size() - 1;
}

}  // namespace

bool boxes_overlap(const AxisAlignedBoundingBox& a, const AxisAlignedBoundingBox& b) {
    const glm::vec3 centre_a = (a.max + a.min) * 0.5f;
    const glm::vec3 centre_b = (b.max + b.min) * 0.5f;
    const glm::vec3 half_a = (a.max - a.min) * 0.5f;
    const glm::vec3 half_b = (b.max - b.min) * 0.5f;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(centre_a[axis] - centre_b[axis]) > half_a[axis] + half_b[axis]) return false;
    }
    return true;
}

Octree::Octree(std::span<const Triangle> triangles) {
    AxisAlignedBoundingBox bounds;
    std::vector<std::uint32_t> indices;
    if (!triangles.empty()) {
        for (const Triangle& triangle : triangles) {
            for (const glm::vec3& vertex : triangle) bounds.add_point(vertex);
        }
        bounds.min -= glm::vec3(root_margin);
        bounds.max += glm::vec3(root_margin);
        indices.resize(triangles.size());
        for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint32_t>(i);
    }
    root = build_recursive(nodes, triangles, bounds, std::move(indices));
}

std::size_t Octree::build_recursive(std::vector<OctreeNode>& nodes, std::span<const Triangle> triangles,
                                    const AxisAlignedBoundingBox& bounds,
                                    std::vector<std::uint32_t> indices) {
    return build(nodes, triangles, bounds, std::move(indices), 0, false);
}

}  // namespace kelvane_math
