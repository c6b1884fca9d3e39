// Level-of-detail trees over height maps: how they split, which nodes an
// observer selects, their boxes, and the patch mesh with its quadrants.

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane-impl/scene/debug/debug.hpp"
#include "kelvane-impl/scene/mesh/locked_data.hpp"
#include "kelvane-impl/scene/terrain/geometry.hpp"
#include "kelvane-impl/scene/terrain/quadtree.hpp"
#include "kelvane-impl/tests/scene/terrain/support.hpp"

namespace kelvane_impl::scene::terrain {
namespace {

using kelvane_graphics::element_range::Full;
using kelvane_graphics::element_range::Specific;

QuadTree flat_tree(glm::uvec2 map, glm::uvec2 block) {
    return make_quad_tree_from_heights(std::vector<float>(std::size_t{map.x} * map.y, 0.0f), map, block);
}

TEST(TerrainQuadTree, SplitsUntilTheBlockHoldsTheNode) {
    const struct {
        glm::uvec2 map, block;
        std::uint32_t max_level;
    } cases[] = {
        {{35, 35}, {33, 33}, 0},   {{67, 67}, {33, 33}, 1}, {{259, 259}, {33, 33}, 3},
        {{259, 259}, {17, 17}, 4}, {{4, 7}, {3, 3}, 0},  // a node 2 samples wide never splits
    };
    for (const auto& c : cases) {
        const QuadTree tree = flat_tree(c.map, c.block);
        EXPECT_EQ(tree.max_level, c.max_level) << c.map.x << " " << c.block.x;
        EXPECT_EQ(tree.root.position, glm::uvec2(1));
        EXPECT_EQ(tree.root.size, c.map - 2u);
    }
    const QuadTree tree = flat_tree({67, 67}, {33, 33});
    ASSERT_TRUE(tree.root.is_branch());
    const glm::uvec2 positions[] = {{1, 1}, {33, 1}, {33, 33}, {1, 33}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(tree.root.leafs[i].position, positions[i]) << i;
        EXPECT_EQ(tree.root.leafs[i].size, glm::uvec2(33)) << i;
        EXPECT_EQ(tree.root.leafs[i].level, 1u);
        EXPECT_FALSE(tree.root.leafs[i].is_branch());
    }
}

TEST(TerrainQuadTree, NodeHeightsSkipNotANumber) {
    std::vector<float> heights(25, 1.0f);
    heights[6] = std::numeric_limits<float>::quiet_NaN();
    heights[12] = -2.0f;
    heights[18] = 7.0f;
    heights[0] = 100.0f;  // a margin sample: outside the root
    const QuadTree tree = make_quad_tree_from_heights(heights, {5, 5}, {3, 3});
    EXPECT_EQ(tree.root.min_height, -2.0f);
    EXPECT_EQ(tree.root.max_height, 7.0f);
}

TEST(TerrainQuadTree, MissingOrShortHeightMapsGiveAnEmptyRoot) {
    EXPECT_EQ(make_quad_tree(std::nullopt, {5, 5}, {3, 3}).root.size, glm::uvec2(0));
    // Fewer samples than the size asks: nothing is read past them.
    EXPECT_EQ(make_quad_tree_from_heights(std::vector<float>(10), {5, 5}, {3, 3}).root.size, glm::uvec2(0));
    const QuadTree tree = make_quad_tree(
        testing::texture_of(5, 5, kelvane_texture::TexturePixelKind::R8, std::vector<std::uint8_t>(25)),
        {5, 5}, {3, 3});
    EXPECT_EQ(tree.root.size, glm::uvec2(0));
}

TEST(TerrainQuadTree, BoxesSpanTheChunkAndLogBrokenNodes) {
    const QuadTree tree = flat_tree({67, 67}, {33, 33});
    const AxisAlignedBoundingBox box = tree.root.leafs[2].aabb(glm::mat4(1.0f), {67, 67}, {64.0f, 32.0f});
    EXPECT_EQ(box.min, glm::vec3(32.0f, 0.0f, 16.0f));
    EXPECT_EQ(box.max, glm::vec3(64.0f, 0.0f, 32.0f));

    const QuadTree thin = flat_tree({2, 5}, {3, 3});
    const std::string log = testing::logged([&] {
        std::vector<SelectedQuadNode> selection;
        const float ranges[] = {1000.0f};
        EXPECT_FALSE(thin.root.select(glm::mat4(1.0f), {2, 5}, {8.0f, 8.0f}, nullptr, glm::vec3(0.0f), ranges,
                                      selection));
        EXPECT_TRUE(selection.empty());
    });
    EXPECT_NE(log.find("[ERROR]: Invalid Terrain quad tree node size"), std::string::npos) << log;
}

TEST(TerrainQuadTree, SelectionDrawsEachQuadrantOnce) {
    // A (67, 67) map of 64 m: children 32 m wide, leaves.
    const QuadTree tree = flat_tree({67, 67}, {33, 33});
    const glm::vec2 extent(64.0f);
    const auto select = [&](glm::vec3 camera, std::vector<float> ranges) {
        std::vector<SelectedQuadNode> selection;
        tree.root.select(glm::mat4(1.0f), {67, 67}, extent, nullptr, camera, ranges, selection);
        return selection;
    };
    // One level: only the root, drawn whole.
    auto one = select(glm::vec3(10.0f, 5.0f, 10.0f), {1000.0f});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].drawn_quadrants, (std::array<bool, 4>{true, true, true, true}));
    // Too far for the root.
    EXPECT_TRUE(select(glm::vec3(500.0f, 0.0f, 0.0f), {100.0f, 50.0f}).empty());
    // Inside child 0's box (flat at 0, so on its surface): the child is
    // selected even with range 0 and not a number; the rest is the root's.
    for (const float near : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        auto split = select(glm::vec3(10.0f, 0.0f, 10.0f), {1000.0f, near});
        ASSERT_EQ(split.size(), 2u);
        EXPECT_EQ(split[0].position, glm::uvec2(1));
        EXPECT_EQ(split[1].position, glm::uvec2(1));
        EXPECT_EQ(split[1].size, glm::uvec2(65));
        EXPECT_EQ(split[1].drawn_quadrants, (std::array<bool, 4>{false, true, true, true}));
    }
}

TEST(TerrainQuadTree, DebugDrawingAddsTwelveRedEdgesPerNode) {
    const QuadTree tree = flat_tree({67, 67}, {33, 33});
    debug::SceneDrawingContext context;
    tree.root.debug_draw(glm::mat4(1.0f), {67, 67}, {64.0f, 64.0f}, context);
    ASSERT_EQ(context.lines.size(), 5u * 12u);
    for (const debug::Line& line : context.lines)
        EXPECT_EQ(line.color, kelvane_core::color::Color::opaque(255, 0, 0));
}

TEST(TerrainGeometry, PatchOfThreeHasNineVerticesAndTwoTrianglesPerQuadrant) {
    const TerrainGeometry geometry(glm::uvec2(3));
    std::optional<mesh::LockedSurfaceData> data = mesh::lock_loaded(geometry.data);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->data.vertex_buffer.vertex_count(), 9u);
    EXPECT_EQ(data->data.geometry_buffer.size(), 8u);
    for (std::size_t q = 0; q < 4; ++q)
        EXPECT_EQ(geometry.quadrants[q], kelvane_graphics::ElementRange(Specific{2 * q, 2})) << q;
    // Quadrant 1 (high x, low z) holds the cell from (1, 0) to (2, 1).
    const auto& triangles = data->data.geometry_buffer.triangles();
    EXPECT_EQ(triangles[2].indices, (std::array<std::uint32_t, 3>{1, 4, 5}));
    EXPECT_EQ(triangles[3].indices, (std::array<std::uint32_t, 3>{5, 2, 1}));

    const TerrainGeometry empty;
    for (const auto& range : empty.quadrants) EXPECT_EQ(range, kelvane_graphics::ElementRange(Full{}));
}

}  // namespace
}  // namespace kelvane_impl::scene::terrain
