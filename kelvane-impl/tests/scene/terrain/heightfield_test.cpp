// Terrains as height-field colliders: the grid assembled from the chunks'
// inner samples, and balls landing on it (or falling through its holes).

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kelvane-impl/scene/collider/collider.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/rigidbody/rigidbody.hpp"
#include "kelvane-impl/scene/terrain/heightfield.hpp"
#include "kelvane-impl/tests/scene/terrain/support.hpp"

namespace kelvane_impl::scene::terrain {
namespace {

using graph::Graph;
using graph::physics::RigidBodyType;

TEST(TerrainHeightfield, OneChunkGivesItsInnerSamplesScaled) {
    Terrain terrain = testing::terrain_of({5, 5}, {0, 1}, {0, 1}, 1, glm::vec2(8.0f), glm::uvec2(3));
    testing::fill_heights(terrain.chunks()[0], [](int x, int y) { return float(x + 10 * y); });
    const std::optional<Heightfield> field = heightfield_of(terrain, {1.0f, 2.0f, 1.0f});
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(field->rows, 3u);
    EXPECT_EQ(field->columns, 3u);
    EXPECT_EQ(field->scale, glm::vec3(8.0f, 1.0f, 8.0f));
    for (std::uint32_t r = 0; r < 3; ++r)
        for (std::uint32_t c = 0; c < 3; ++c)
            EXPECT_EQ(field->height(r, c), 2.0f * float((c + 1) + 10 * (r + 1)));
    EXPECT_FALSE(heightfield_of(testing::terrain_of({5, 5}, {0, 0}, {0, 1}), glm::vec3(1.0f)).has_value());
}

TEST(TerrainHeightfield, TheLaterChunkWritesTheSharedColumn) {
    Terrain terrain = testing::terrain_of({7, 7}, {0, 2}, {0, 1});
    testing::fill_heights(terrain.chunks()[0], [](int, int) { return 1.0f; });
    testing::fill_heights(terrain.chunks()[1], [](int, int) { return 2.0f; });
    std::optional<Heightfield> field = heightfield_of(terrain, glm::vec3(1.0f));
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(field->rows, 5u);
    EXPECT_EQ(field->columns, 9u);
    EXPECT_EQ(field->scale, glm::vec3(32.0f, 1.0f, 16.0f));
    EXPECT_EQ(field->height(2, 3), 1.0f);
    EXPECT_EQ(field->height(2, 4), 2.0f);
    std::vector<Chunk>& chunks = terrain.chunks_mut();
    std::swap(chunks[0], chunks[1]);
    field = heightfield_of(terrain, glm::vec3(1.0f));
    EXPECT_EQ(field->height(2, 4), 1.0f);
}

void run(Graph& graph, float seconds) {
    constexpr float dt = 1.0f / 60.0f;
    const int frames = static_cast<int>(std::lround(seconds / dt));
    for (int i = 0; i < frames; ++i) graph.update(glm::vec2(0.0f), dt, graph::GraphUpdateSwitches{});
}

node::NodeHandle add_body(Graph& graph, RigidBodyType type, glm::vec3 position,
                          collider::ColliderShape shape) {
    rigidbody::RigidBody body(base::BaseBuilder().with_name("Body").build_base());
    body.body_type = type;
    body.base.local_transform_mut().set_local_position(position);
    const node::NodeHandle handle = graph.add_node(node::Node(std::move(body)));
    collider::Collider collider(base::BaseBuilder().with_name("Collider").build_base());
    collider.shape = std::move(shape);
    graph.link_nodes(graph.add_node(node::Node(std::move(collider))), handle);
    return handle;
}

float height_of(Graph& graph, node::NodeHandle body) {
    return graph[body].base().local_transform().local_position().get().y;
}

TEST(TerrainHeightfield, BallsFallThroughHolesAndRestElsewhere) {
    // Inner cells of 2 m from −4 to 4 around the collider; cell (1, 1) runs
    // from −2 to 0 on X and Z.
    for (const std::uint8_t value : {std::uint8_t{127}, std::uint8_t{128}}) {
        Graph graph;
        Terrain terrain = testing::terrain_of({7, 7}, {0, 1}, {0, 1}, 1, glm::vec2(8.0f), glm::uvec2(5));
        terrain.set_holes_enabled(true);
        {
            std::optional<LockedTexture> mask = lock_texture(*terrain.chunks()[0].hole_mask);
            ASSERT_TRUE(mask.has_value());
            auto guard = mask->texture.modify_bytes();
            guard.bytes()[1 * 4 + 1] = value;
        }
        const node::NodeHandle source = graph.add_node(node::Node(std::move(terrain)));
        add_body(graph, RigidBodyType::Static, glm::vec3(0.0f), collider::HeightfieldShape{{source}});
        const node::NodeHandle ball = add_body(graph, RigidBodyType::Dynamic, glm::vec3(-1.0f, 2.0f, -1.0f),
                                               collider::BallShape{0.25f});
        run(graph, 2.0f);
        if (value < 128)
            EXPECT_LT(height_of(graph, ball), -2.0f);
        else
            EXPECT_NEAR(height_of(graph, ball), 0.25f, 0.05f);
    }
}

TEST(TerrainHeightfield, ABallRestsOnTheRaisedVariant) {
    Graph graph;
    node::Node variant = Terrain::constructor().variants[0].constructor();
    for (const Chunk& chunk : variant.cast<Terrain>()->chunks())
        testing::fill_heights(chunk, [](int, int) { return 1.0f; });
    const node::NodeHandle source = graph.add_node(std::move(variant));
    add_body(graph, RigidBodyType::Static, glm::vec3(16.0f, 0.0f, 16.0f),
             collider::HeightfieldShape{{source}});
    const node::NodeHandle ball =
        add_body(graph, RigidBodyType::Dynamic, glm::vec3(24.0f, 5.0f, 24.0f), collider::BallShape{0.5f});
    run(graph, 3.0f);
    EXPECT_NEAR(height_of(graph, ball), 1.5f, 0.05f);
    const glm::vec3 at = graph[ball].base().local_transform().local_position().get();
    // It lands on the chunk it was dropped over (a ball on a mesh of
    // triangles may roll a little off its edges).
    EXPECT_NEAR(at.x, 24.0f, 2.0f);
    EXPECT_NEAR(at.z, 24.0f, 2.0f);
}

}  // namespace
}  // namespace kelvane_impl::scene::terrain
