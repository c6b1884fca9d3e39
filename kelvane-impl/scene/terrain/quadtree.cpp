#include "kelvane-impl/scene/terrain/quadtree.hpp"

#include <algorithm>
#include <array>

#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/scene/debug/debug.hpp"

namespace kelvane_impl::scene::terrain {

namespace {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

AxisAlignedBoundingBox logged_empty(std::string_view message) {
    Log::writeln(MessageKind::Error, message);
    return AxisAlignedBoundingBox{};
}

float squared_distance(const AxisAlignedBoundingBox& box, glm::vec3 p) {
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float d = 0.0f;
        if (p[i] < box.min[i])
            d = p[i] - box.min[i];
        else if (p[i] > box.max[i])
            d = p[i] - box.max[i];
        sum += d * d;
    }
    return sum;
}

bool contains(const AxisAlignedBoundingBox& box, glm::vec3 p) {
    return box.min.x <= p.x && p.x <= box.max.x && box.min.y <= p.y && p.y <= box.max.y && box.min.z <= p.z &&
           p.z <= box.max.z;
}

}  // namespace

QuadTreeNode::QuadTreeNode(std::span<const float> heights, glm::uvec2 height_map_size, glm::uvec2 position,
                           glm::uvec2 size, glm::uvec2 block_size, std::uint32_t level)
    : size(size), position(position), level(level) {
    // Samples outside the map or the slice are not scanned: a node is never
    // asked for them by the terrain, and a damaged file must not read past.
    const std::uint64_t end_x =
        std::min<std::uint64_t>(std::uint64_t{position.x} + size.x, height_map_size.x);
    const std::uint64_t end_y =
        std::min<std::uint64_t>(std::uint64_t{position.y} + size.y, height_map_size.y);
    for (std::uint64_t y = position.y; y < end_y; ++y) {
        for (std::uint64_t x = position.x; x < end_x; ++x) {
            const std::uint64_t index = y * height_map_size.x + x;
            if (index >= heights.size()) break;
            const float h = heights[index];
            // A NaN never wins either comparison.
            if (h < min_height) min_height = h;
            if (h > max_height) max_height = h;
        }
    }
    const bool splits = size.x >= 3 && size.y >= 3 && (size.x > block_size.x || size.y > block_size.y);
    if (!splits) return;
    const glm::uvec2 half = (size - 1u) / 2u;
    leafs.reserve(4);
    leafs.emplace_back(heights, height_map_size, position, half + 1u, block_size, level + 1);
    leafs.emplace_back(heights, height_map_size, glm::uvec2(position.x + half.x, position.y),
                       glm::uvec2(size.x - half.x, half.y + 1), block_size, level + 1);
    leafs.emplace_back(heights, height_map_size, position + half, size - half, block_size, level + 1);
    leafs.emplace_back(heights, height_map_size, glm::uvec2(position.x, position.y + half.y),
                       glm::uvec2(half.x + 1, size.y - half.y), block_size, level + 1);
}

void QuadTreeNode::max_level(std::uint32_t& value) const {
    value = std::max(value, level);
    for (const QuadTreeNode& leaf : leafs) leaf.max_level(value);
}

AxisAlignedBoundingBox QuadTreeNode::aabb(const glm::mat4& transform, glm::uvec2 height_map_size,
                                          glm::vec2 physical_size) const {
    if (size.x == 0 || size.y == 0) return logged_empty("Invalid Terrain quad tree node size");
    if (height_map_size.x < 3 || height_map_size.y < 3)
        return logged_empty("Invalid Terrain height texture size");
    if (position.x == 0 || position.y == 0) return logged_empty("Invalid Terrain quad tree node position");
    // Sample column 1 lies at X = 0, column height_map_size.x − 2 at X = physical_size.x.
    const auto along = [](std::uint32_t sample, std::uint32_t map_size, float extent) {
        return static_cast<float>(sample) / static_cast<float>(map_size - 3) * extent;
    };
    const glm::vec3 min(along(position.x - 1, height_map_size.x, physical_size.x), min_height,
                        along(position.y - 1, height_map_size.y, physical_size.y));
    const glm::vec3 max(along(position.x + size.x - 2, height_map_size.x, physical_size.x), max_height,
                        along(position.y + size.y - 2, height_map_size.y, physical_size.y));
    return AxisAlignedBoundingBox::from_min_max(min, max).transform(transform);
}

bool QuadTreeNode::select(const glm::mat4& transform, glm::uvec2 height_map_size, glm::vec2 physical_size,
                          const Frustum* frustum, glm::vec3 camera_position,
                          std::span<const float> level_ranges,
                          std::vector<SelectedQuadNode>& selection) const {
    if (level >= level_ranges.size()) return false;
    const float range = level_ranges[level];
    const AxisAlignedBoundingBox box = aabb(transform, height_map_size, physical_size);
    if (frustum != nullptr && !frustum->is_intersects_aabb(box)) return false;
    const float d2 = squared_distance(box, camera_position);
    const bool inside = contains(box, camera_position);
    if (!(range * range >= d2) && !inside) return false;
    if (level + 1 < level_ranges.size() && is_branch()) {
        const float next = level_ranges[level + 1];
        if (next * next >= d2 || inside) {
            SelectedQuadNode selected{position, size, {}};
            for (std::size_t i = 0; i < 4; ++i) {
                selected.drawn_quadrants[i] =
                    !leafs[i].select(transform, height_map_size, physical_size, frustum, camera_position,
                                     level_ranges, selection);
            }
            selection.push_back(selected);
            return true;
        }
    }
    selection.push_back({position, size, {true, true, true, true}});
    return true;
}

void QuadTreeNode::debug_draw(const glm::mat4& transform, glm::uvec2 height_map_size, glm::vec2 physical_size,
                              debug::SceneDrawingContext& context) const {
    const AxisAlignedBoundingBox box = aabb(transform, height_map_size, physical_size);
    const auto red = kelvane_core::color::Color::opaque(255, 0, 0);
    const glm::vec3 a = box.min;
    const glm::vec3 b = box.max;
    // The four corners of a face at height y.
    const auto corners = [&](float y) {
        return std::array<glm::vec3, 4>{glm::vec3(a.x, y, a.z), glm::vec3(b.x, y, a.z),
                                        glm::vec3(b.x, y, b.z), glm::vec3(a.x, y, b.z)};
    };
    const auto low = corners(a.y);
    const auto high = corners(b.y);
    for (std::size_t i = 0; i < 4; ++i) context.add_line({low[i], low[(i + 1) % 4], red});
    for (std::size_t i = 0; i < 4; ++i) context.add_line({high[i], high[(i + 1) % 4], red});
    for (std::size_t i = 0; i < 4; ++i) context.add_line({low[i], high[i], red});
    for (const QuadTreeNode& leaf : leafs)
        leaf.debug_draw(transform, height_map_size, physical_size, context);
}

QuadTree make_quad_tree_from_heights(std::span<const float> heights, glm::uvec2 height_map_size,
                                     glm::uvec2 block_size) {
    QuadTree tree;
    const bool fits = height_map_size.x >= 2 && height_map_size.y >= 2 &&
                      heights.size() >= std::uint64_t{height_map_size.x} * height_map_size.y;
    if (!fits) {
        // Nothing to cover: a root of no size, which selection passes over.
        tree.root.position = glm::uvec2(1);
        return tree;
    }
    tree.root = QuadTreeNode(heights, height_map_size, glm::uvec2(1), height_map_size - 2u, block_size, 0);
    tree.root.max_level(tree.max_level);
    return tree;
}

QuadTree make_quad_tree(const std::optional<TextureResource>& height_map, glm::uvec2 height_map_size,
                        glm::uvec2 block_size) {
    if (!height_map) return make_quad_tree_from_heights({}, height_map_size, block_size);
    auto header = height_map->untyped.lock();
    const auto* texture =
        header->state.is_ok() ? dynamic_cast<const kelvane_texture::Texture*>(header->state.data()) : nullptr;
    if (texture == nullptr) return make_quad_tree_from_heights({}, height_map_size, block_size);
    const std::optional<std::span<const float>> samples = texture->data_of_type<float>();
    QuadTree tree = make_quad_tree_from_heights(samples ? *samples : std::span<const float>{},
                                                height_map_size, block_size);
    tree.height_mod_count = texture->modifications_counter();
    return tree;
}

}  // namespace kelvane_impl::scene::terrain
