#pragma once
// A chunk's level-of-detail tree: every node covers a square-ish block of
// height-map samples (margins counted, so the root starts at (1, 1)) and
// remembers the lowest and highest height under it, so that choosing what to
// draw for an observer needs no height data. Branches split into four
// children in the order low x/low y, high x/low y, high x/high y, low x/high
// y, neighbouring children sharing the sample line they split on; this is
// also the quadrant order of the patch mesh (geometry.hpp).
//
// What callers may rely on:
// - A node splits only while it is at least 3 samples wide on both axes and
//   wider than the block on one of them.
// - `select` pushes every drawn node once; inside a selected node each
//   quadrant is drawn exactly once, by the node or by its child's subtree.
// - `make_quad_tree` never reads past the height map: a missing height map,
//   texels that are not 4 bytes or fewer samples than the size asks give a
//   tree whose root covers nothing (size 0), which is never selected.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "kelvane-math/aabb.hpp"
#include "kelvane-math/frustum.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene::debug {
struct SceneDrawingContext;
}  // namespace kelvane_impl::scene::debug

namespace kelvane_impl::scene::terrain {

using kelvane_math::AxisAlignedBoundingBox;
using kelvane_math::Frustum;
using kelvane_texture::texture_resource::TextureResource;

struct SelectedQuadNode {
    glm::uvec2 position{0};
    glm::uvec2 size{0};
    // In child order: true where the node draws that quadrant itself.
    std::array<bool, 4> drawn_quadrants{};

    bool operator==(const SelectedQuadNode&) const = default;
};

class QuadTreeNode {
public:
    QuadTreeNode() = default;
    // The node over `size` samples from `position` of a height map of
    // `height_map_size` samples, row by row in `heights`, and its subtree.
    QuadTreeNode(std::span<const float> heights, glm::uvec2 height_map_size, glm::uvec2 position,
                 glm::uvec2 size, glm::uvec2 block_size, std::uint32_t level);

    glm::uvec2 size{0};
    glm::uvec2 position{0};
    std::uint32_t level = 0;
    float min_height = kelvane_math::largest_finite_float;
    float max_height = -kelvane_math::largest_finite_float;
    // Empty for a leaf, four children for a branch.
    std::vector<QuadTreeNode> leafs;

    bool is_branch() const { return leafs.size() == 4; }
    // Raises `value` to the deepest level of the subtree.
    void max_level(std::uint32_t& value) const;
    // The node's box in the space `transform` maps the chunk's space to; the
    // empty box (and an error line) for a node of no size, a height map
    // below 3 samples or a node at position 0.
    AxisAlignedBoundingBox aabb(const glm::mat4& transform, glm::uvec2 height_map_size,
                                glm::vec2 physical_size) const;
    bool select(const glm::mat4& transform, glm::uvec2 height_map_size, glm::vec2 physical_size,
                const Frustum* frustum, glm::vec3 camera_position, std::span<const float> level_ranges,
                std::vector<SelectedQuadNode>& selection) const;
    // Red boxes of this node and its subtree, depth first.
    void debug_draw(const glm::mat4& transform, glm::uvec2 height_map_size, glm::vec2 physical_size,
                    debug::SceneDrawingContext& context) const;
};

struct QuadTree {
    QuadTreeNode root;
    std::uint32_t max_level = 0;
    // The height map's modifications counter when the tree was built.
    std::uint64_t height_mod_count = 0;
};

// The tree over raw heights (recorded modification count 0).
QuadTree make_quad_tree_from_heights(std::span<const float> heights, glm::uvec2 height_map_size,
                                     glm::uvec2 block_size);
// The tree over a height map texture, built under its resource lock.
QuadTree make_quad_tree(const std::optional<TextureResource>& height_map, glm::uvec2 height_map_size,
                        glm::uvec2 block_size);

}  // namespace kelvane_impl::scene::terrain
