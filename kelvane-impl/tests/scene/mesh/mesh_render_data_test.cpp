// What a mesh hands a render-data storage: nothing when it is not drawn, one
// instance per surface, small surfaces merged in world space, skinning
// matrices and blend-shape weights, its sort key, and the static batches
// baked from its descendants and drawn in their place.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "common/tests/support/panic_text.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/vertex_transform.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/tests/support/recording_storage.hpp"

namespace kelvane_impl::scene::mesh::render_data_tests {

using base::BaseBuilder;
using buffer::VertexAttributeUsage;
using kelvane_core::sstorage::ImmutableString;
using node::NodeHandle;
using renderer::RenderControlFlow;
using surface::SurfaceBuilder;
using surface::SurfaceData;
using surface::SurfaceResource;
using testing::RecordingStorage;

SurfaceResource embedded(SurfaceData data) {
    return SurfaceResource::new_embedded(std::make_unique<SurfaceData>(std::move(data)));
}

SurfaceResource cube_data() {
    return embedded(SurfaceData::make_cube(glm::mat4(1.0f)));
}

// A strip of `count` static vertices along +X, one triangle per three.
SurfaceResource strip_data(std::size_t count) {
    std::vector<vertex::StaticVertex> vertices(count);
    for (std::size_t i = 0; i < count; ++i) {
        vertices[i].position = {static_cast<float>(i), 0.0f, 0.0f};
        vertices[i].normal = {0.0f, 1.0f, 0.0f};
        vertices[i].tangent = {1.0f, 0.0f, 0.0f, -1.0f};
    }
    std::vector<kelvane_math::TriangleDefinition> triangles;
    for (std::uint32_t i = 0; i + 2 < count; i += 3) triangles.push_back({{i, i + 1, i + 2}});
    auto buffer = buffer::VertexBuffer::new_from_vertices<vertex::StaticVertex>(vertices);
    EXPECT_TRUE(buffer.has_value());
    return embedded(SurfaceData(std::move(*buffer), buffer::TriangleBuffer(std::move(triangles))));
}

SurfaceResource pending_data() {
    return SurfaceResource(kelvane_resource::UntypedResource::new_pending(
        kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::External));
}

void update(graph::Graph& graph) {
    graph.update({800.0f, 600.0f}, 1.0f / 60.0f, graph::GraphUpdateSwitches{});
}

Mesh& mesh_at(graph::Graph& graph, NodeHandle handle) {
    return *graph[handle].cast_mut<Mesh>();
}

struct Collection {
    RenderControlFlow flow;
    RecordingStorage storage;
};

// One collection of the node for an observer at the origin looking down −Z.
std::unique_ptr<Collection> collect(graph::Graph& graph, NodeHandle handle, const char* pass = "GBuffer",
                                    const kelvane_math::Frustum* frustum = nullptr,
                                    const renderer::ObserverInfo& observer = {}) {
    auto out = std::make_unique<Collection>();
    const ImmutableString pass_name(pass);
    renderer::RenderContext context = out->storage.context(graph, observer, pass_name);
    context.frustum = frustum;
    out->flow = graph[handle]->collect_render_data(context);
    return out;
}

// ---- not drawn ----

TEST(MeshRenderData, AMeshThatIsNotDrawnPushesNothingEvenWhenStatic) {
    const kelvane_math::Frustum frustum = *kelvane_math::Frustum::from_view_projection_matrix(
        glm::perspective(1.0f, 1.0f, 0.1f, 10.0f) * glm::translate(glm::mat4(1.0f), {0.0f, 0.0f, 500.0f}));
    const struct {
        const char* name;
        void (*change)(base::Base&);
        const char* pass;
        bool frustum;
    } cases[] = {
        {"masked", [](base::Base& b) { b.render_mask.set_value_and_mark(graph::physics::BitMask::none()); },
         "GBuffer", false},
        {"hidden", [](base::Base& b) { b.set_visibility(false); }, "GBuffer", false},
        {"disabled", [](base::Base& b) { b.set_enabled(false); }, "GBuffer", false},
        {"culled", [](base::Base&) {}, "GBuffer", true},
        {"no shadow", [](base::Base& b) { b.cast_shadows.set_value_and_mark(false); }, "SpotShadow", false},
    };
    for (const auto& row : cases) {
        for (const BatchingMode mode : {BatchingMode::None, BatchingMode::Static}) {
            SCOPED_TRACE(std::string(row.name) + (mode == BatchingMode::Static ? " static" : " none"));
            graph::Graph graph = graph::Graph::create();
            const NodeHandle handle = MeshBuilder(BaseBuilder())
                                          .with_surfaces({SurfaceBuilder(cube_data()).build()})
                                          .with_batching_mode(mode)
                                          .build(graph);
            const NodeHandle child =
                MeshBuilder(BaseBuilder()).with_surfaces({SurfaceBuilder(cube_data()).build()}).build(graph);
            graph.link_nodes(child, handle);
            update(graph);
            // A static mesh is baked first: its batches then have a box.
            if (mode == BatchingMode::Static) {
                EXPECT_EQ(collect(graph, handle)->storage.pushes().size(), 1u);
            }
            row.change(graph[handle].base_mut());
            update(graph);
            const auto result = collect(graph, handle, row.pass, row.frustum ? &frustum : nullptr);
            EXPECT_EQ(result->flow, RenderControlFlow::Continue);
            EXPECT_TRUE(result->storage.calls().empty());
        }
    }
    // The same mesh casting shadows is drawn into the shadow pass.
    graph::Graph graph = graph::Graph::create();
    const NodeHandle handle =
        MeshBuilder(BaseBuilder()).with_surfaces({SurfaceBuilder(cube_data()).build()}).build(graph);
    update(graph);
    EXPECT_EQ(collect(graph, handle, "SpotShadow")->storage.pushes().size(), 1u);
}

// ---- one instance per surface ----

TEST(MeshRenderData, WithoutBatchingEveryLoadedSurfaceIsOneInstance) {
    graph::Graph graph = graph::Graph::create();
    const auto material = surface::new_standard_material();
    const SurfaceResource first = cube_data();
    const SurfaceResource second = strip_data(3);
    const NodeHandle handle =
        MeshBuilder(BaseBuilder())
            .with_surfaces({SurfaceBuilder(first).with_material(material).build(),
                            SurfaceBuilder(pending_data()).build(), SurfaceBuilder(second).build()})
            .with_render_path(RenderPath::Forward)
            .build(graph);
    graph[handle].base_mut().local_transform_mut().set_local_position({1.0f, 2.0f, -3.0f});
    update(graph);
    const auto result = collect(graph, handle);
    EXPECT_EQ(result->flow, RenderControlFlow::Continue);
    const auto pushes = result->storage.pushes();
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(result->storage.calls().size(), 2u);
    EXPECT_EQ(pushes[0]->data, first);
    EXPECT_EQ(pushes[0]->material, material);
    EXPECT_EQ(pushes[1]->data, second);
    for (const testing::RecordedPush* push : pushes) {
        EXPECT_EQ(push->render_path, RenderPath::Forward);
        EXPECT_EQ(push->instance.world_transform, graph[handle].base().global_transform);
        EXPECT_EQ(push->instance.node_handle, handle);
        EXPECT_TRUE(push->instance.bone_matrices.empty());
        EXPECT_TRUE(push->instance.blend_shapes_weights.empty());
        EXPECT_TRUE(
            std::holds_alternative<kelvane_graphics::element_range::Full>(push->instance.element_range));
        EXPECT_EQ(push->sort_key, sort_key(glm::mat4(1.0f), {1.0f, 2.0f, -3.0f}));
    }
}

TEST(MeshRenderData, TheSortKeyFollowsTheDepthInViewSpace) {
    const glm::vec3 eye{4.0f, 1.0f, 7.0f};
    const glm::mat4 view = glm::lookAt(eye, glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(sort_key(view, eye), 9223372036854775807ull);
    EXPECT_EQ(sort_key(glm::mat4(1.0f), {0.0f, 0.0f, -2.0f}), 9223372036854775807ull - 2000u);
    EXPECT_LT(sort_key(glm::mat4(1.0f), {0.0f, 0.0f, -20.0f}),
              sort_key(glm::mat4(1.0f), {0.0f, 0.0f, -2.0f}));
    EXPECT_EQ(sort_key(glm::mat4(1.0f), {0.0f, 0.0f, -1e30f}), 0u);
    EXPECT_EQ(sort_key(glm::mat4(1.0f), {0.0f, 0.0f, 1e30f}), 18446744073709551614ull);

    graph::Graph graph = graph::Graph::create();
    const NodeHandle handle =
        MeshBuilder(BaseBuilder()).with_surfaces({SurfaceBuilder(cube_data()).build()}).build(graph);
    graph[handle].base_mut().local_transform_mut().set_local_position(eye);
    update(graph);
    renderer::ObserverInfo observer;
    observer.view_matrix = view;
    EXPECT_EQ(collect(graph, handle, "GBuffer", nullptr, observer)->storage.pushes()[0]->sort_key,
              9223372036854775807ull);
}

// Skinning matrices in the order of the bones, the identity for a deleted
// one; weights as fractions; the storage texture bound in a material copy.
TEST(MeshRenderData, BonesAndBlendShapesReachTheInstance) {
    graph::Graph graph = graph::Graph::create();
    const NodeHandle bone = pivot::PivotBuilder(BaseBuilder()).build(graph);
    graph[bone].base_mut().local_transform_mut().set_local_position({0.0f, 3.0f, 0.0f});
    graph[bone].base_mut().inv_bind_pose_transform = glm::translate(glm::mat4(1.0f), {1.0f, 0.0f, 0.0f});
    const NodeHandle gone = pivot::PivotBuilder(BaseBuilder()).build(graph);
    graph.remove_node(gone);

    SurfaceData morphing = SurfaceData::make_cube(glm::mat4(1.0f));
    surface::InputBlendShapeData shape;
    shape.name = "dent";
    shape.default_weight = 0.0f;
    auto container = surface::BlendShapesContainer::from_lists(24, {shape});
    ASSERT_TRUE(container.has_value());
    morphing.blend_shapes_container = std::move(*container);
    const auto storage_texture = morphing.blend_shapes_container->blend_shape_storage;
    ASSERT_TRUE(storage_texture.has_value());
    const auto material = surface::new_standard_material();
    const NodeHandle handle = MeshBuilder(BaseBuilder())
                                  .with_surfaces({SurfaceBuilder(embedded(std::move(morphing)))
                                                      .with_material(material)
                                                      .with_bones({bone, gone})
                                                      .build()})
                                  .with_blend_shapes({BlendShape{"dent", 50.0f}, BlendShape{"bulge", 100.0f}})
                                  .with_batching_mode(BatchingMode::Dynamic)
                                  .build(graph);
    graph[handle].base_mut().local_transform_mut().set_local_position({5.0f, 0.0f, 0.0f});
    update(graph);

    const auto result = collect(graph, handle);
    const auto pushes = result->storage.pushes();
    ASSERT_EQ(pushes.size(), 1u);
    const renderer::SurfaceInstanceData& instance = pushes[0]->instance;
    // Bones carry the whole placement.
    EXPECT_EQ(instance.world_transform, glm::mat4(1.0f));
    ASSERT_EQ(instance.bone_matrices.size(), 2u);
    EXPECT_EQ(instance.bone_matrices[0], glm::translate(glm::mat4(1.0f), {1.0f, 3.0f, 0.0f}));
    EXPECT_EQ(instance.bone_matrices[1], glm::mat4(1.0f));
    EXPECT_EQ(instance.blend_shapes_weights, (std::vector<float>{0.5f, 1.0f}));
    // A copy of the material carries the storage texture; the surface's own
    // material is left as it was.
    EXPECT_NE(pushes[0]->material, material);
    const auto* binding = pushes[0]->material.data_ref()->binding_ref("blendShapesStorage");
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->as_texture()->value, storage_texture);
    EXPECT_EQ(material.data_ref()->binding_ref("blendShapesStorage"), nullptr);
}

// ---- dynamic batching ----

TEST(MeshRenderData, DynamicBatchingMergesOnlySmallPlainSurfaces) {
    const struct {
        const char* name;
        std::size_t vertices;
        bool bones;
        bool blend_shapes;
        bool merged;
    } cases[] = {
        {"255 vertices", 255, false, false, true},
        {"256 vertices", 256, false, false, false},
        {"bones", 3, true, false, false},
        {"blend shapes", 3, false, true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        graph::Graph graph = graph::Graph::create();
        const NodeHandle bone = pivot::PivotBuilder(BaseBuilder()).build(graph);
        const auto material = surface::new_standard_material();
        const SurfaceResource data = strip_data(row.vertices);
        std::vector<BlendShape> shapes;
        if (row.blend_shapes) shapes.push_back({"a", 10.0f});
        const NodeHandle handle =
            MeshBuilder(BaseBuilder())
                .with_surfaces(
                    {SurfaceBuilder(data)
                         .with_material(material)
                         .with_bones(row.bones ? std::vector<NodeHandle>{bone} : std::vector<NodeHandle>{})
                         .build()})
                .with_blend_shapes(shapes)
                .with_batching_mode(BatchingMode::Dynamic)
                .build(graph);
        graph[handle].base_mut().local_transform_mut().set_local_position({0.0f, 0.0f, 2.0f});
        graph[handle].base_mut().local_transform_mut().set_local_scale({2.0f, 2.0f, 2.0f});
        update(graph);
        const auto result = collect(graph, handle);
        ASSERT_EQ(result->storage.calls().size(), 1u);
        EXPECT_EQ(result->storage.triangles().size(), row.merged ? 1u : 0u);
        if (!row.merged) continue;
        const testing::RecordedTriangles& merged = *result->storage.triangles()[0];
        EXPECT_EQ(merged.material, material);
        EXPECT_EQ(merged.node_handle, handle);
        EXPECT_EQ(merged.layout, descriptors_of(data.data_ref()->vertex_buffer));
        // World space: moved and scaled; directions turned but not renormalised.
        const buffer::VertexBuffer& vertices = merged.geometry.vertex_buffer;
        ASSERT_EQ(vertices.vertex_count(), row.vertices);
        for (std::size_t i : {std::size_t{0}, std::size_t{254}}) {
            const auto v = *vertices.get(i);
            EXPECT_EQ(*v.read_vec3(VertexAttributeUsage::Position), glm::vec3(2.0f * i, 0.0f, 2.0f));
            EXPECT_EQ(*v.read_vec3(VertexAttributeUsage::Normal), glm::vec3(0.0f, 2.0f, 0.0f));
            EXPECT_EQ(*v.read_vec4(VertexAttributeUsage::Tangent), glm::vec4(2.0f, 0.0f, 0.0f, -1.0f));
        }
        EXPECT_EQ(merged.geometry.geometry_buffer.triangles(), data.data_ref()->geometry_buffer.triangles());
        EXPECT_EQ(vertices.modifications_count(), 1u);
        EXPECT_EQ(merged.geometry.geometry_buffer.modifications_count(), 1u);
    }
}

// ---- static batching ----

struct StaticScene {
    graph::Graph graph = graph::Graph::create();
    NodeHandle root;
    std::vector<NodeHandle> children;
};

// A `Static` mesh with a surface of its own and one child mesh per material
// given, each child a unit cube at (i + 1, 0, 0) under the root.
StaticScene static_scene(const std::vector<kelvane_material::MaterialResource>& materials,
                         BatchingMode child_mode = BatchingMode::None) {
    StaticScene scene;
    scene.root = MeshBuilder(BaseBuilder().with_name("Batched"))
                     .with_surfaces({SurfaceBuilder(cube_data()).build()})
                     .with_batching_mode(BatchingMode::Static)
                     .build(scene.graph);
    scene.graph[scene.root].base_mut().local_transform_mut().set_local_position({10.0f, 0.0f, 0.0f});
    for (std::size_t i = 0; i < materials.size(); ++i) {
        const NodeHandle child =
            MeshBuilder(BaseBuilder())
                .with_surfaces({SurfaceBuilder(cube_data()).with_material(materials[i]).build()})
                .with_batching_mode(child_mode)
                .build(scene.graph);
        scene.graph[child].base_mut().local_transform_mut().set_local_position({1.0f + i, 0.0f, 0.0f});
        scene.graph.link_nodes(child, scene.root);
        scene.children.push_back(child);
    }
    update(scene.graph);
    return scene;
}

TEST(MeshStaticBatching, BatchesGatherOneLayoutAndOneMaterialInstance) {
    const auto shared = surface::new_standard_material();
    const struct {
        const char* name;
        std::vector<kelvane_material::MaterialResource> materials;
        BatchingMode child_mode;
        std::size_t batches;
    } cases[] = {
        {"one material", {shared, shared}, BatchingMode::None, 1},
        {"one material, merged children", {shared, shared}, BatchingMode::Dynamic, 1},
        {"equal but distinct materials",
         {surface::new_standard_material(), surface::new_standard_material()},
         BatchingMode::None,
         2},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        StaticScene scene = static_scene(row.materials, row.child_mode);
        const auto result = collect(scene.graph, scene.root);
        EXPECT_EQ(result->flow, RenderControlFlow::Break);
        const auto batches = mesh_at(scene.graph, scene.root).batch_container().lock()->batches;
        ASSERT_EQ(batches.size(), row.batches);
        const auto pushes = result->storage.pushes();
        ASSERT_EQ(pushes.size(), row.batches);
        EXPECT_EQ(result->storage.calls().size(), row.batches);
        std::size_t vertices = 0;
        for (const testing::RecordedPush* push : pushes) {
            // Drawn with the identity, as the batching mesh, never its own
            // surface nor the children one by one.
            EXPECT_EQ(push->instance.world_transform, glm::mat4(1.0f));
            EXPECT_EQ(push->instance.node_handle, scene.root);
            EXPECT_NE(push->data, *mesh_at(scene.graph, scene.root).surfaces()[0].data);
            bool found = false;
            for (const auto& [key, batch] : batches) found = found || batch.data == push->data;
            EXPECT_TRUE(found);
            vertices += push->data.data_ref()->vertex_buffer.vertex_count();
        }
        EXPECT_EQ(vertices, 48u);
    }
}

TEST(MeshStaticBatching, TheBatchesAreWorldGeometryAndTheirBoxIsTheWorldBox) {
    StaticScene scene = static_scene({surface::new_standard_material()});
    (void)collect(scene.graph, scene.root);
    const Mesh& mesh = mesh_at(scene.graph, scene.root);
    const auto expected = AxisAlignedBoundingBox::from_min_max({10.5f, -0.5f, -0.5f}, {11.5f, 0.5f, 0.5f});
    EXPECT_EQ(mesh.batch_container().lock()->bounding_box(), expected);
    EXPECT_EQ(mesh.world_bounding_box(), expected);
    EXPECT_EQ(mesh.local_bounding_box(), expected);
    // Moving the batching mesh later keeps the box on the baked geometry.
    scene.graph[scene.root].base_mut().local_transform_mut().set_local_position({0.0f, 0.0f, 0.0f});
    update(scene.graph);
    EXPECT_EQ(mesh_at(scene.graph, scene.root).world_bounding_box(), expected);
}

TEST(MeshStaticBatching, WithoutDescendantsNothingIsDrawnAndTheBakeIsTriedAgain) {
    StaticScene scene = static_scene({});
    const auto first = collect(scene.graph, scene.root);
    EXPECT_EQ(first->flow, RenderControlFlow::Break);
    EXPECT_TRUE(first->storage.calls().empty());
    const NodeHandle late =
        MeshBuilder(BaseBuilder()).with_surfaces({SurfaceBuilder(cube_data()).build()}).build(scene.graph);
    scene.graph.link_nodes(late, scene.root);
    update(scene.graph);
    EXPECT_EQ(collect(scene.graph, scene.root)->storage.pushes().size(), 1u);
}

TEST(MeshStaticBatching, LeavingStaticDropsTheBatchesAndComingBackBakesAgain) {
    StaticScene scene = static_scene({surface::new_standard_material()});
    (void)collect(scene.graph, scene.root);
    const SurfaceResource baked =
        mesh_at(scene.graph, scene.root).batch_container().lock()->batches.begin()->second.data;
    // Baked once: a second collection draws the same batch.
    EXPECT_EQ(collect(scene.graph, scene.root)->storage.pushes()[0]->data, baked);

    mesh_at(scene.graph, scene.root).set_batching_mode(BatchingMode::Dynamic);
    EXPECT_TRUE(mesh_at(scene.graph, scene.root).batch_container().lock()->batches.empty());
    const auto dynamic = collect(scene.graph, scene.root);
    EXPECT_EQ(dynamic->flow, RenderControlFlow::Continue);
    EXPECT_EQ(dynamic->storage.triangles().size(), 1u);  // its own cube, merged

    mesh_at(scene.graph, scene.root).set_batching_mode(BatchingMode::Static);
    const auto again = collect(scene.graph, scene.root);
    ASSERT_EQ(again->storage.pushes().size(), 1u);
    EXPECT_NE(again->storage.pushes()[0]->data, baked);
    EXPECT_EQ(again->storage.pushes()[0]->data.data_ref()->vertex_buffer, baked.data_ref()->vertex_buffer);
}

TEST(MeshStaticBatching, ACopyOfTheMeshSharesItsBatches) {
    StaticScene scene = static_scene({surface::new_standard_material()});
    (void)collect(scene.graph, scene.root);
    const Mesh copy = mesh_at(scene.graph, scene.root);
    const auto original = mesh_at(scene.graph, scene.root).batch_container().lock()->batches;
    const auto copied = copy.batch_container().lock()->batches;
    ASSERT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied.begin()->second.data, original.begin()->second.data);
    EXPECT_EQ(copied.begin()->second.material, original.begin()->second.material);
    EXPECT_EQ(copy.world_bounding_box(), mesh_at(scene.graph, scene.root).world_bounding_box());
}

TEST(MeshStaticBatching, AVertexOfAnotherSizeStopsTheBake) {
    BatchContainer container;
    const buffer::VertexAttributeDescriptor small[] = {
        {VertexAttributeUsage::Position, buffer::VertexAttributeDataType::F32, 3, 0, 0, false}};
    renderer::cache::DynamicSurfaceCache cache;
    const SurfaceData cube = SurfaceData::make_cube(glm::mat4(1.0f));
    EXPECT_EQ(common::testing::panic_text([&] {
                  container.push_triangles(
                      cache, small, surface::new_standard_material(), RenderPath::Deferred, 0, {},
                      [&](buffer::VertexBufferRefMut& vertices, buffer::TriangleBufferRefMut& triangles) {
                          append_transformed(cube, glm::mat4(1.0f), vertices, triangles);
                      });
              }),
              "Vertex size must match!");
}

}  // namespace kelvane_impl::scene::mesh::render_data_tests
