// What a terrain pushes into a render-data storage for an observer, its
// boxes and its debug lines.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/scene/debug/debug.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/tests/scene/terrain/support.hpp"
#include "kelvane-impl/tests/support/recording_storage.hpp"

namespace kelvane_impl::scene::terrain {
namespace {

using kelvane_core::sstorage::ImmutableString;
using kelvane_graphics::element_range::Full;
using kelvane_impl::testing::RecordingStorage;

struct Drawn {
    graph::Graph graph;
    node::NodeHandle handle;
    Terrain& terrain() { return *graph[handle].cast_mut<Terrain>(); }
};

std::unique_ptr<Drawn> place(Terrain terrain) {
    auto drawn = std::make_unique<Drawn>();
    drawn->handle = drawn->graph.add_node(node::Node(std::move(terrain)));
    drawn->graph.update({800.0f, 600.0f}, 1.0f / 60.0f, graph::GraphUpdateSwitches{});
    return drawn;
}

// Every push of one collection for an observer at `position` seeing 100 m.
std::unique_ptr<RecordingStorage> collect(Drawn& drawn, glm::vec3 position, const char* pass = "GBuffer") {
    auto storage = std::make_unique<RecordingStorage>();
    renderer::ObserverInfo observer;
    observer.observer_position = position;
    observer.z_far = 100.0f;
    const ImmutableString pass_name(pass);
    renderer::RenderContext context = storage->context(drawn.graph, observer, pass_name);
    EXPECT_EQ(drawn.terrain().collect_render_data(context), renderer::RenderControlFlow::Continue);
    return storage;
}

using testing::property_text;

TEST(TerrainRenderData, AWholeChunkIsOnePatchOverTheChunk) {
    auto drawn = place(testing::terrain_of({259, 259}, {0, 1}, {0, 1}));
    const auto storage = collect(*drawn, {8.0f, 50.0f, 8.0f});
    const auto pushes = storage->pushes();
    ASSERT_EQ(pushes.size(), 1u);
    const auto& push = *pushes[0];
    const Terrain& terrain = drawn->terrain();
    EXPECT_EQ(push.data, terrain.geometry().data);
    EXPECT_EQ(push.render_path, renderer::RenderPath::Deferred);
    EXPECT_EQ(push.sort_key, 0u);
    EXPECT_EQ(push.instance.node_handle, drawn->handle);
    EXPECT_EQ(push.instance.element_range, kelvane_graphics::ElementRange(Full{}));
    EXPECT_EQ(push.instance.world_transform, glm::scale(glm::mat4(1.0f), glm::vec3(16.0f, 1.0f, 16.0f)));
    EXPECT_EQ(property_text(push.material, "nodeUvOffsets"), "Vector4([0.0, 0.0, 1.0, 1.0])");
    kelvane_resource::ResourceDataRef<kelvane_material::Material> material(push.material.untyped);
    const Chunk& chunk = terrain.chunks()[0];
    EXPECT_EQ(material->binding_ref("maskTexture")->as_texture()->value, chunk.layer_masks[0]);
    EXPECT_EQ(material->binding_ref("heightMapTexture")->as_texture()->value, chunk.heightmap);
    EXPECT_EQ(material->binding_ref("holeMaskTexture")->as_texture()->value, std::nullopt);
    // The layer's own material is left as it was.
    EXPECT_EQ(property_text(terrain.layers()[0].material, "nodeUvOffsets"), "none");
}

TEST(TerrainRenderData, ANodeDrawsOnlyTheQuadrantsItsChildrenLeave) {
    // A (67, 67) chunk: a root over four leaf children, ranges [100, 0].
    auto drawn = place(testing::terrain_of({67, 67}, {0, 1}, {0, 1}));
    // Raised samples under children 0 and 2 only; the observer stands inside
    // their boxes, above the flat children 1 and 3. The change also makes the
    // collection rebuild the tree.
    testing::fill_heights(drawn->terrain().chunks()[0], [](int x, int y) {
        return (x == 10 && y == 10) || (x == 50 && y == 50) ? 2.0f : 0.0f;
    });
    const auto storage = collect(*drawn, {8.0f, 1.0f, 8.0f});
    const auto pushes = storage->pushes();
    ASSERT_EQ(pushes.size(), 4u);
    const auto& quadrants = drawn->terrain().geometry().quadrants;
    const kelvane_graphics::ElementRange expected[] = {Full{}, Full{}, quadrants[1], quadrants[3]};
    const char* offsets[] = {"Vector4([0.0, 0.0, 0.5, 0.5])", "Vector4([0.5, 0.5, 0.5, 0.5])",
                             "Vector4([0.0, 0.0, 1.0, 1.0])", "Vector4([0.0, 0.0, 1.0, 1.0])"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(pushes[i]->instance.element_range, expected[i]) << i;
        EXPECT_EQ(property_text(pushes[i]->material, "nodeUvOffsets"), offsets[i]) << i;
    }
    // The root's two pushes share one material resource, its children have their own.
    EXPECT_EQ(pushes[2]->material, pushes[3]->material);
    EXPECT_NE(pushes[0]->material, pushes[1]->material);
}

TEST(TerrainRenderData, LayersArePushedOneAfterTheOther) {
    auto drawn = place(testing::terrain_of({35, 35}, {0, 2}, {0, 2}, 2));
    // The storage is kept: the pushes point into it.
    const auto storage = collect(*drawn, {16.0f, 30.0f, 16.0f});
    const auto pushes = storage->pushes();
    ASSERT_EQ(pushes.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(pushes[i]->sort_key, i / 4) << i;
        const Chunk& chunk = drawn->terrain().chunks()[i % 4];
        const glm::vec3 origin(glm::vec3(pushes[i]->instance.world_transform[3]));
        EXPECT_EQ(origin, chunk.position) << i;
    }
}

TEST(TerrainRenderData, WhatIsLeftOut) {
    const struct {
        const char* what;
        std::function<void(Terrain&)> change;
        const char* pass;
        std::size_t pushes;
    } cases[] = {
        {"drawn", [](Terrain&) {}, "GBuffer", 4},
        {"shadow casting", [](Terrain&) {}, "DirectionalShadow", 4},
        {"no shadows", [](Terrain& t) { t.base.cast_shadows.set_value_and_mark(false); }, "SpotShadow", 0},
        {"no shadows, lit pass", [](Terrain& t) { t.base.cast_shadows.set_value_and_mark(false); }, "GBuffer",
         4},
        {"no layers", [](Terrain& t) { t.set_layers({}); }, "GBuffer", 0},
        {"hidden", [](Terrain& t) { t.base.set_visibility(false); }, "GBuffer", 0},
        {"a layer still loading",
         [](Terrain& t) {
             std::vector<Layer> layers = t.layers();
             layers[0].material =
                 kelvane_material::MaterialResource(kelvane_resource::UntypedResource::new_pending(
                     kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::External));
             t.set_layers(std::move(layers));
         },
         "GBuffer", 0},
        {"a second layer without masks",
         [](Terrain& t) {
             std::vector<Layer> layers = t.layers();
             layers.emplace_back();
             t.set_layers(std::move(layers));
         },
         "GBuffer", 4},
    };
    for (const auto& c : cases) {
        auto drawn = place(testing::terrain_of({35, 35}, {0, 2}, {0, 2}));
        c.change(drawn->terrain());
        drawn->graph.update({800.0f, 600.0f}, 1.0f / 60.0f, graph::GraphUpdateSwitches{});
        EXPECT_EQ(collect(*drawn, {16.0f, 30.0f, 16.0f}, c.pass)->pushes().size(), c.pushes) << c.what;
    }
}

TEST(TerrainRenderData, BoxesSpanTheRangesAndTheHeights) {
    Terrain flat = testing::terrain_of({7, 7}, {-1, 1}, {0, 2});
    EXPECT_EQ(flat.local_bounding_box(), AxisAlignedBoundingBox::from_min_max({-16, 0, 0}, {16, 0, 32}));
    testing::fill_heights(flat.chunks()[3], [](int x, int) { return x == 3 ? -2.0f : 5.0f; });
    // The box is cached until something marks it.
    EXPECT_EQ(flat.local_bounding_box().max.y, 0.0f);
    flat.mark_bounding_box_dirty();
    EXPECT_EQ(flat.local_bounding_box(), AxisAlignedBoundingBox::from_min_max({-16, -2, 0}, {16, 5, 32}));
    flat.base.global_transform = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 10.0f, 0.0f));
    EXPECT_EQ(flat.world_bounding_box(), AxisAlignedBoundingBox::from_min_max({-16, 8, 0}, {16, 15, 32}));

    Terrain empty = testing::terrain_of({7, 7}, {0, 2}, {1, 1});
    EXPECT_EQ(empty.local_bounding_box(),
              AxisAlignedBoundingBox::from_min_max({0.0f, kelvane_math::largest_finite_float, 16.0f},
                                                   {32.0f, -kelvane_math::largest_finite_float, 16.0f}));
}

TEST(TerrainRenderData, DebugDrawingBoxesEveryTreeNode) {
    Terrain terrain = testing::terrain_of({67, 67}, {0, 2}, {0, 1});
    debug::SceneDrawingContext context;
    terrain.debug_draw(context);
    // Two chunks of five nodes, twelve edges each.
    ASSERT_EQ(context.lines.size(), 2u * 5u * 12u);
    EXPECT_EQ(context.lines[60].begin.x, 16.0f);
}

}  // namespace
}  // namespace kelvane_impl::scene::terrain
