// The 2D collider's tile map shape: the mesh one layer of a tile map's tiles
// gives, when it gives none, a ball resting on tiles, and the locks it
// leaves free.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "kelvane-impl/scene/dim2/collider/collider.hpp"
#include "kelvane-impl/scene/dim2/rigidbody/rigidbody.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/tilemap/tile_map.hpp"
#include "kelvane-impl/tests/support/recording_storage.hpp"
#include "kelvane-impl/tests/tilemap/support.hpp"

namespace kelvane_impl::scene::tilemap::tile_map_collider_tests {

using dim2::collider::ColliderShape;
using dim2::collider::TileMapShape;
using graph::Graph;
using kelvane_core::sstorage::ImmutableString;
using kelvane_core::uuid::Uuid;
using kelvane_impl::testing::RecordedTriangles;
using kelvane_impl::testing::RecordingStorage;
using testing::handle;
using tile_source::GridPosition;

// A tile set whose atlas tile (0, -1) is solid on the layer "walls" and
// whose tile (1, -1) has only data; the layer "water" has no colliders.
TileSetResource walled_tile_set() {
    auto set = std::make_unique<TileSet>();
    const Uuid walls = Uuid::new_v4();
    tileset::TileData solid = testing::colored(1);
    solid.colliders.emplace(walls, tile_collider::collider_case::Rectangle{});
    set->pages.emplace(GridPosition(0, 0),
                       testing::atlas_page({{{0, -1}, solid}, {{1, -1}, testing::colored(2)}}));
    set->colliders = {{walls, property::ImmutableString("walls"), {}},
                      {Uuid::new_v4(), property::ImmutableString("water"), {}}};
    return TileSetResource::new_embedded(std::move(set));
}

node::NodeHandle add_tile_map(Graph& graph, std::optional<TileSetResource> set,
                              std::initializer_list<std::pair<GridPosition, TileDefinitionHandle>> cells) {
    TileMap map(base::BaseBuilder().with_name("Tiles").build_base());
    map.tile_set = std::move(set);
    auto content = std::make_unique<data::TileMapData>();
    for (const auto& [cell, held] : cells) testing::put_cell(*content, cell, held);
    map.tiles = std::optional(TileMapDataResource::new_embedded(std::move(content)));
    return graph.add_node(node::Node(std::move(map)));
}

std::optional<dim2::physics::NativeShape> convert(const Graph& graph, node::NodeHandle map,
                                                  const char* layer) {
    return dim2::collider::collider_shape_into_native_shape(
        ColliderShape(TileMapShape{{map}, ImmutableString(layer)}), glm::mat4(1.0f), graph.pool());
}

TEST(TileMapShape, OneRectangleTileOnTheMirroredGrid) {
    Graph graph;
    const node::NodeHandle map = add_tile_map(graph, walled_tile_set(), {{{2, 3}, handle({0, 0}, {0, -1})}});
    const auto shape = convert(graph, map, "walls");
    ASSERT_TRUE(shape.has_value());
    const auto* mesh = std::get_if<dim2::physics::TrimeshShape>(&*shape);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->vertices.size(), 4u);
    EXPECT_EQ(mesh->indices.size(), 6u);
    for (const glm::vec2 v : mesh->vertices) {
        EXPECT_TRUE(v.x >= -3.0f && v.x <= -2.0f) << v.x;
        EXPECT_TRUE(v.y >= 3.0f && v.y <= 4.0f) << v.y;
    }
    const auto [low, high] = std::minmax_element(mesh->vertices.begin(), mesh->vertices.end(),
                                                 [](glm::vec2 a, glm::vec2 b) { return a.x < b.x; });
    EXPECT_EQ(low->x, -3.0f);
    EXPECT_EQ(high->x, -2.0f);
}

TEST(TileMapShape, GivesNoneWithoutALayerCollidersOrATileMap) {
    Graph graph;
    const node::NodeHandle map = add_tile_map(graph, walled_tile_set(), {{{0, 0}, handle({0, 0}, {0, -1})}});
    const node::NodeHandle plain_tiles =
        add_tile_map(graph, walled_tile_set(), {{{0, 0}, handle({0, 0}, {1, -1})}});
    const node::NodeHandle loading =
        add_tile_map(graph,
                     TileSetResource(kelvane_resource::UntypedResource::new_pending(
                         Uuid::new_v4(), kelvane_resource::ResourceKind::External)),
                     {{{0, 0}, handle({0, 0}, {0, -1})}});
    const node::NodeHandle pivot =
        graph.add_node(node::Node(pivot::Pivot(base::BaseBuilder().with_name("Not tiles").build_base())));
    const struct {
        const char* what;
        node::NodeHandle node;
        const char* layer;
    } cases[] = {
        {"a layer no tile set has", map, "lava"},
        {"a layer without colliders", map, "water"},
        {"tiles without colliders", plain_tiles, "walls"},
        {"a tile set still loading", loading, "walls"},
        {"a node that is no tile map", pivot, "walls"},
        {"a handle naming nothing", node::NodeHandle{}, "walls"},
    };
    for (const auto& c : cases) EXPECT_FALSE(convert(graph, c.node, c.layer).has_value()) << c.what;
    EXPECT_TRUE(convert(graph, map, "walls").has_value());
}

TEST(TileMapShape, ADrawRightAfterABuildFindsEveryLockFree) {
    Graph graph;
    const node::NodeHandle map = add_tile_map(graph, walled_tile_set(), {{{0, 0}, handle({0, 0}, {0, -1})}});
    ASSERT_TRUE(convert(graph, map, "walls").has_value());
    ASSERT_FALSE(convert(graph, map, "lava").has_value());
    auto& tiles = *graph[map].cast_mut<TileMap>();
    EXPECT_TRUE(tiles.tile_set.get()->untyped.shared_header().try_safe_lock().has_value());
    EXPECT_TRUE(tiles.tiles.get()->untyped.shared_header().try_safe_lock().has_value());
    RecordingStorage storage;
    const renderer::ObserverInfo observer;
    const ImmutableString pass("Forward");
    renderer::RenderContext context = storage.context(graph, observer, pass);
    tiles.collect_render_data(context);
    EXPECT_EQ(storage.triangles().size(), 1u);
}

TEST(TileMapShape, ABallDroppedOnARowOfTilesRestsOnThem) {
    Graph graph;
    std::initializer_list<std::pair<GridPosition, TileDefinitionHandle>> row = {
        {{-3, 0}, handle({0, 0}, {0, -1})}, {{-2, 0}, handle({0, 0}, {0, -1})},
        {{-1, 0}, handle({0, 0}, {0, -1})}, {{0, 0}, handle({0, 0}, {0, -1})},
        {{1, 0}, handle({0, 0}, {0, -1})},  {{2, 0}, handle({0, 0}, {0, -1})}};
    const node::NodeHandle map = add_tile_map(graph, walled_tile_set(), row);

    dim2::rigidbody::RigidBody ground(base::BaseBuilder().with_name("Ground").build_base());
    ground.body_type = graph::physics::RigidBodyType::Static;
    const node::NodeHandle ground_handle = graph.add_node(node::Node(std::move(ground)));
    dim2::collider::Collider walls(base::BaseBuilder().with_name("Walls").build_base());
    walls.shape = ColliderShape(TileMapShape{{map}, ImmutableString("walls")});
    graph.link_nodes(graph.add_node(node::Node(std::move(walls))), ground_handle);

    dim2::rigidbody::RigidBody ball(base::BaseBuilder().with_name("Ball").build_base());
    ball.body_type = graph::physics::RigidBodyType::Dynamic;
    // Above the cell at grid x 0, which spans x from -1 to 0.
    ball.base.local_transform_mut().set_local_position(glm::vec3(-0.5f, 3.0f, 0.0f));
    const node::NodeHandle ball_handle = graph.add_node(node::Node(std::move(ball)));
    dim2::collider::Collider round(base::BaseBuilder().with_name("Round").build_base());
    round.shape = ColliderShape(dim2::collider::BallShape{0.25f});
    graph.link_nodes(graph.add_node(node::Node(std::move(round))), ball_handle);

    for (int frame = 0; frame < 300; ++frame)
        graph.update(glm::vec2(0.0f), 1.0f / 60.0f, graph::GraphUpdateSwitches{});
    const glm::vec3 rest = graph[ball_handle].base().local_transform().local_position().get();
    // The tiles' tops are at y = 1; Box2D keeps a skin of a centimetre.
    EXPECT_NEAR(rest.y, 1.25f, 0.02f);
    EXPECT_NEAR(rest.x, -0.5f, 0.01f);
}

}  // namespace kelvane_impl::scene::tilemap::tile_map_collider_tests
