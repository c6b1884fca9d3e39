// Collecting a scene for one observer, without a GPU: how pushes group into
// bundles and bundles sort, how generated geometry merges, which nodes the
// walk visits, which lights it copies with their occluders, and which probe
// lends its cube.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/renderer/bundle/storage.hpp"
#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/light/point.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/scene/probe/probe.hpp"
#include "kelvane-impl/tests/support/counting_nodes.hpp"

namespace kelvane_impl::renderer::bundle {
namespace {

using scene::base::BaseBuilder;
using scene::base::LevelOfDetail;
using scene::base::LodGroup;
using scene::graph::Graph;
using scene::graph::physics::BitMask;
using scene::mesh::buffer::VertexAttributeDataType;
using scene::mesh::buffer::VertexAttributeUsage;
using scene::mesh::surface::SurfaceData;
using scene::transform::TransformBuilder;

SurfaceResource cube_surface() {
    return SurfaceResource::new_embedded(
        std::make_unique<SurfaceData>(SurfaceData::make_cube(glm::mat4(1.0f))));
}

MaterialResource material() {
    return MaterialResource::new_embedded(std::make_unique<kelvane_material::Material>());
}

SurfaceInstanceData instance_of(std::uint32_t node_index) {
    SurfaceInstanceData instance;
    instance.node_handle = NodeHandle(node_index, 1);
    return instance;
}

BaseBuilder at(glm::vec3 position, const char* name = "Node") {
    return std::move(BaseBuilder().with_name(name))
        .with_local_transform(TransformBuilder().with_local_position(position).build());
}

// An observer at the origin looking down −Z, 90° wide, planes 0.1 and 100.
ObserverInfo forward_observer() {
    ObserverInfo observer;
    observer.projection_matrix = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 100.0f);
    observer.view_matrix = glm::mat4(1.0f);
    observer.view_projection_matrix = observer.projection_matrix;
    observer.z_near = 0.1f;
    observer.z_far = 100.0f;
    return observer;
}

RenderDataBundleStorage collect(Graph& graph, const ObserverInfo& observer, bool lights = true) {
    cache::DynamicSurfaceCache surfaces;
    return RenderDataBundleStorage::from_graph(graph, BitMask::all(), observer, ImmutableString("GBuffer"),
                                               lights, 0.0f, surfaces);
}

void update(Graph& graph) {
    graph.update({800.0f, 600.0f}, 1.0f / 60.0f, scene::graph::GraphUpdateSwitches{});
}

// ---- pushing ----

TEST(BundleCollection, PushesGroupByMaterialSurfaceAndPathWhateverTheirSortIndices) {
    const SurfaceResource cube = cube_surface();
    const MaterialResource shared = material();
    struct Case {
        const char* name;
        SurfaceResource second_surface;
        MaterialResource second_material;
        RenderPath second_path;
        std::size_t bundles;
    };
    const Case cases[] = {
        {"same surface, material and path", cube, shared, RenderPath::Deferred, 1},
        {"another path", cube, shared, RenderPath::Forward, 2},
        {"another surface", cube_surface(), shared, RenderPath::Deferred, 2},
        {"an equal but distinct material", cube, material(), RenderPath::Deferred, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderDataBundleStorage storage;
        storage.push(cube, shared, RenderPath::Deferred, 7, instance_of(1));
        storage.push(c.second_surface, c.second_material, c.second_path, 2, instance_of(2));
        ASSERT_EQ(storage.bundles.size(), c.bundles);
        const RenderDataBundle& first = storage.bundles[0];
        EXPECT_EQ(first.sort_index, 7u) << "the first push names the bundle's sort index";
        if (c.bundles == 1) {
            ASSERT_EQ(first.instances.size(), 2u);
            EXPECT_EQ(first.instances[0].node_handle.index, 1u);
            EXPECT_EQ(first.instances[1].node_handle.index, 2u);
        } else {
            EXPECT_EQ(storage.bundles[1].sort_index, 2u);
            EXPECT_EQ(storage.bundles[1].render_path, c.second_path);
        }
    }
}

TEST(BundleCollection, BundlesSortAscendingBySortIndexShortAndLongLists) {
    const MaterialResource shared = material();
    for (const std::vector<std::uint64_t>& indices :
         {std::vector<std::uint64_t>{5, 1, 3}, std::vector<std::uint64_t>{40,
                                                                          3,
                                                                          17,
                                                                          99,
                                                                          0,
                                                                          21,
                                                                          8,
                                                                          64,
                                                                          2,
                                                                          33,
                                                                          75,
                                                                          12,
                                                                          5,
                                                                          90,
                                                                          1,
                                                                          44,
                                                                          27,
                                                                          61,
                                                                          9,
                                                                          50,
                                                                          18,
                                                                          7,
                                                                          ~std::uint64_t{0},
                                                                          4,
                                                                          6}}) {
        RenderDataBundleStorage storage;
        for (const std::uint64_t index : indices)
            storage.push(cube_surface(), shared, RenderPath::Deferred, index, {});
        storage.sort_bundles();
        std::vector<std::uint64_t> sorted;
        for (const RenderDataBundle& bundle : storage.bundles) sorted.push_back(bundle.sort_index);
        std::vector<std::uint64_t> expected = indices;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
        // Pushing after the sort still finds each bundle.
        const SurfaceResource surface = storage.bundles.back().data;
        storage.push(surface, shared, RenderPath::Deferred, 0, {});
        EXPECT_EQ(storage.bundles.size(), indices.size());
        EXPECT_EQ(storage.bundles.back().instances.size(), 2u);
    }
}

TEST(BundleCollection, GeneratedGeometryMergesPerSortIndexIntoSurfacesOfOnePool) {
    const std::vector<scene::mesh::buffer::VertexAttributeDescriptor> layout{
        {VertexAttributeUsage::Position, VertexAttributeDataType::F32, 3, 0, 0, false}};
    const MaterialResource shared = material();
    cache::DynamicSurfaceCache surfaces;
    RenderDataBundleStorage storage;
    // Each pusher adds one triangle at its own x.
    const auto pusher = [&](float x, std::uint64_t sort_index, std::uint32_t node) {
        storage.push_triangles(
            surfaces, layout, shared, RenderPath::Forward, sort_index, NodeHandle(node, 1),
            [x](scene::mesh::buffer::VertexBufferRefMut& vertices,
                scene::mesh::buffer::TriangleBufferRefMut& triangles) {
                const std::uint32_t first = vertices.buffer().vertex_count();
                const float xyz[9] = {x, 0, 0, x, 1, 0, x, 2, 0};
                ASSERT_TRUE(
                    vertices
                        .push_vertex_bytes(std::span<const std::uint8_t>(
                                               reinterpret_cast<const std::uint8_t*>(xyz), sizeof xyz),
                                           12)
                        .has_value());
                const kelvane_math::TriangleDefinition triangle{{first, first + 1, first + 2}};
                triangles.push_triangles(std::span(&triangle, 1));
            });
    };
    pusher(1.0f, 10, 3);
    pusher(2.0f, 10, 4);
    ASSERT_EQ(storage.bundles.size(), 1u);
    const RenderDataBundle& merged = storage.bundles[0];
    ASSERT_EQ(merged.instances.size(), 1u);
    EXPECT_EQ(merged.instances[0].node_handle, NodeHandle(3, 1)) << "the first pusher's";
    EXPECT_EQ(merged.instances[0].world_transform, glm::mat4(1.0f));
    EXPECT_TRUE(
        std::holds_alternative<kelvane_graphics::element_range::Full>(merged.instances[0].element_range));
    {
        const auto data = merged.data.data_ref();
        EXPECT_EQ(data->vertex_buffer.vertex_count(), 6u);
        EXPECT_EQ(data->geometry_buffer.size(), 2u);
    }

    pusher(3.0f, 11, 5);
    ASSERT_EQ(storage.bundles.size(), 2u);
    EXPECT_NE(storage.bundles[1].data.untyped.identity(), storage.bundles[0].data.untyped.identity());
    EXPECT_EQ(surfaces.pool_count(), 1u);
    EXPECT_EQ(surfaces.surface_count(), 2u);
}

// ---- the walk ----

struct CountedScene {
    Graph graph = Graph::create();
    std::shared_ptr<kelvane_impl::testing::NodeCalls> parent_calls =
        std::make_shared<kelvane_impl::testing::NodeCalls>();
    std::shared_ptr<kelvane_impl::testing::NodeCalls> child_calls =
        std::make_shared<kelvane_impl::testing::NodeCalls>();
    NodeHandle parent;
    NodeHandle child;

    // A parent 50 m ahead of the observer (half way to the far plane) and
    // its child.
    CountedScene() {
        parent = graph.add_node(
            kelvane_impl::testing::CountingNode(at({0, 0, -50.0f}, "Parent").build_base(), parent_calls));
        child = graph.add_node(
            kelvane_impl::testing::CountingNode(at({0, 0, 0}, "Child").build_base(), child_calls));
        graph.link_nodes(child, parent);
    }
    void add_lod(std::vector<LevelOfDetail> levels) {
        graph.add_node(
            scene::pivot::PivotBuilder(
                std::move(BaseBuilder().with_name("Lod")).with_lod_group(LodGroup{std::move(levels)}))
                .build_node());
        update(graph);
    }
};

TEST(BundleCollection, AnEmptySceneGivesNothing) {
    Graph graph = Graph::create();
    update(graph);
    const RenderDataBundleStorage storage = collect(graph, forward_observer());
    EXPECT_TRUE(storage.bundles.empty());
    EXPECT_TRUE(storage.light_sources.empty());
    EXPECT_FALSE(storage.environment_map.has_value());
}

TEST(BundleCollection, MeshesComeOutFarthestFirstGroupedBySurfaceAndMaterial) {
    Graph graph = Graph::create();
    const SurfaceResource shared_surface = cube_surface();
    const MaterialResource shared_material = material();
    const auto mesh = [&](float z, SurfaceResource surface) {
        return scene::mesh::MeshBuilder(at({0.0f, 0.0f, z}))
            .with_surfaces({scene::mesh::surface::SurfaceBuilder(std::move(surface))
                                .with_material(shared_material)
                                .build()})
            .build(graph);
    };
    const NodeHandle middle = mesh(-10.0f, cube_surface());
    const NodeHandle near_twin = mesh(-5.0f, shared_surface);
    const NodeHandle far_twin = mesh(-40.0f, shared_surface);
    const NodeHandle nearest = mesh(-2.0f, cube_surface());
    update(graph);
    const RenderDataBundleStorage storage = collect(graph, forward_observer());
    // The twins share the bundle of the first one visited (the nearer), so
    // it sorts by that one's depth.
    std::vector<std::vector<NodeHandle>> drawn;
    for (const RenderDataBundle& bundle : storage.bundles) {
        drawn.emplace_back();
        for (const SurfaceInstanceData& instance : bundle.instances)
            drawn.back().push_back(instance.node_handle);
    }
    EXPECT_EQ(drawn, (std::vector<std::vector<NodeHandle>>{{middle}, {near_twin, far_twin}, {nearest}}));
    for (std::size_t i = 1; i < storage.bundles.size(); ++i)
        EXPECT_LT(storage.bundles[i - 1].sort_index, storage.bundles[i].sort_index);
}

TEST(BundleCollection, LevelsOfDetailHideWholeSubtreesAndTheLastVerdictHolds) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> ranges;  // each level names the parent
        int visits;
    };
    // The parent stands at t = (50 − 0.1) / 99.9 ≈ 0.4995.
    const Case cases[] = {
        {"in range", {{0.4f, 0.6f}}, 1},
        {"out of range", {{0.0f, 0.3f}}, 0},
        {"a later level hides it", {{0.4f, 0.6f}, {0.7f, 1.0f}}, 0},
        {"a later level shows it", {{0.7f, 1.0f}, {0.0f, 1.0f}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountedScene scene;
        std::vector<LevelOfDetail> levels;
        for (const auto& [begin, end] : c.ranges) levels.push_back({begin, end, {scene.parent}});
        scene.add_lod(std::move(levels));
        (void)collect(scene.graph, forward_observer());
        EXPECT_EQ(scene.parent_calls->render_data_collected, c.visits);
        EXPECT_EQ(scene.child_calls->render_data_collected, c.visits) << "the child follows its parent";
    }
}

TEST(BundleCollection, BreakHidesTheChildrenOnly) {
    CountedScene scene;
    update(scene.graph);
    scene.graph[scene.parent].cast_mut<kelvane_impl::testing::CountingNode>()->flow =
        RenderControlFlow::Break;
    (void)collect(scene.graph, forward_observer());
    EXPECT_EQ(scene.parent_calls->render_data_collected, 1);
    EXPECT_EQ(scene.child_calls->render_data_collected, 0);
}

// ---- lights ----

TEST(BundleCollection, LightsAreCollectedWhenVisibleEnabledAndInTheFrustumWhateverTheirMask) {
    Graph graph = Graph::create();
    const auto point = [&](glm::vec3 position, const char* name) {
        return scene::light::point::PointLightBuilder(scene::light::BaseLightBuilder(at(position, name)))
            .with_radius(1.0f)
            .build(graph);
    };
    const NodeHandle ahead = point({0, 0, -10}, "Ahead");
    const NodeHandle behind = point({0, 0, 20}, "Behind");
    const NodeHandle hidden = point({0, 0, -10}, "Hidden");
    graph[hidden].base_mut().set_visibility(false);
    const NodeHandle disabled_parent =
        scene::pivot::PivotBuilder(std::move(BaseBuilder().with_name("Off")).with_enabled(false))
            .build(graph);
    const NodeHandle under_disabled = point({0, 0, -10}, "UnderDisabled");
    graph.link_nodes(under_disabled, disabled_parent);
    const NodeHandle masked = point({0, 0, -12}, "Masked");
    graph[masked].base_mut().render_mask.set_value_and_mark(BitMask::none());
    update(graph);

    const RenderDataBundleStorage storage = collect(graph, forward_observer());
    std::vector<NodeHandle> collected;
    for (const LightSource& light : storage.light_sources) collected.push_back(light.handle);
    EXPECT_EQ(collected, (std::vector<NodeHandle>{ahead, masked}));
    (void)behind;
    const LightSource& first = storage.light_sources[0];
    ASSERT_TRUE(std::holds_alternative<light_source_kind::Point>(first.kind));
    EXPECT_EQ(std::get<light_source_kind::Point>(first.kind).radius, 1.0f);
    EXPECT_EQ(first.position, glm::vec3(0, 0, -10));

    EXPECT_TRUE(collect(graph, forward_observer(), false).light_sources.empty());
}

TEST(BundleCollection, OccludersBecomeUnitMatricesExceptDeletedOrSingularOnes) {
    Graph graph = Graph::create();
    const NodeHandle carrier = scene::pivot::PivotBuilder(at({2, 0, 0})).build(graph);
    const NodeHandle flat =
        scene::pivot::PivotBuilder(
            std::move(BaseBuilder())
                .with_local_transform(TransformBuilder().with_local_scale({1, 0, 1}).build()))
            .build(graph);
    const NodeHandle gone = scene::pivot::PivotBuilder(BaseBuilder()).build(graph);
    graph.remove_node(gone);
    update(graph);
    const glm::mat4 doubled = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    using scene::light::LightOccluderShape;
    const std::vector<scene::light::LightOccluder> occluders{
        {gone, glm::mat4(1.0f), LightOccluderShape::Box},
        {carrier, doubled, LightOccluderShape::Box},
        {flat, glm::mat4(1.0f), LightOccluderShape::Box},
        {carrier, glm::mat4(1.0f), LightOccluderShape::Cylinder},
        {carrier, glm::mat4(1.0f), LightOccluderShape::Box},
    };
    const auto boxes = occluders_into_unit(graph.pool(), occluders, LightOccluderShape::Box);
    ASSERT_EQ(boxes.size(), 2u);
    // World (4, 0, 0) is the doubled box's corner face, (1, 0, 0) in its unit form.
    EXPECT_EQ(boxes[0] * glm::vec4(4, 0, 0, 1), glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(boxes[1] * glm::vec4(2, 0, 0, 1), glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(occluders_into_unit(graph.pool(), occluders, LightOccluderShape::Cylinder).size(), 1u);
}

// ---- probes ----

TEST(BundleCollection, AnObserverOnAProbeBoxFaceIsInsideAndTheLaterProbeWins) {
    Graph graph = Graph::create();
    const auto probe = [&](glm::vec3 position, glm::vec3 scale) {
        return scene::probe::ReflectionProbeBuilder(
                   std::move(BaseBuilder())
                       .with_local_transform(
                           TransformBuilder().with_local_position(position).with_local_scale(scale).build()))
            .build(graph);
    };
    // The first box spans x 0..4, the observer at x = 0 is on its face.
    const NodeHandle first = probe({2, 0, 0}, {4, 4, 4});
    update(graph);
    auto target_of = [&](NodeHandle h) {
        return graph[h].cast<scene::probe::ReflectionProbe>()->render_target;
    };
    RenderDataBundleStorage storage = collect(graph, forward_observer());
    ASSERT_TRUE(storage.environment_map.has_value());
    EXPECT_EQ(*storage.environment_map, target_of(first));

    const NodeHandle second = probe({0, 0, 0}, {1, 1, 1});
    probe({10, 0, 0}, {1, 1, 1});  // far away: never the observer's
    update(graph);
    storage = collect(graph, forward_observer());
    ASSERT_TRUE(storage.environment_map.has_value());
    EXPECT_EQ(*storage.environment_map, target_of(second));
}

}  // namespace
}  // namespace kelvane_impl::renderer::bundle
