// Mesh nodes: the builder and defaults, the shape variants the registry
// offers, the two cached boxes culling reads, the saved form's refusals and
// tolerances, reflection's setters, and the tangent frames of debug drawing.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/debug/debug.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/surface/shapes.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-impl/script/serialization_context.hpp"
#include "kelvane-material/builtin.hpp"
#include "kelvane-resource/tests/data_folder.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace kelvane_impl::scene::mesh::tests {

namespace kv = kelvane_core::visitor;
namespace kr = kelvane_core::reflect;
using base::BaseBuilder;
using node::NodeHandle;
using surface::SurfaceBuilder;
using surface::SurfaceData;
using surface::SurfaceResource;

SurfaceResource embedded(SurfaceData data) {
    return SurfaceResource::new_embedded(std::make_unique<SurfaceData>(std::move(data)));
}

Surface cube_surface(const glm::mat4& transform = glm::mat4(1.0f)) {
    return SurfaceBuilder(embedded(SurfaceData::make_cube(transform))).build();
}

AxisAlignedBoundingBox box(glm::vec3 min, glm::vec3 max) {
    return AxisAlignedBoundingBox::from_min_max(min, max);
}

void expect_box_near(const AxisAlignedBoundingBox& actual, const AxisAlignedBoundingBox& expected) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual.min[i], expected.min[i], 1e-5f) << "min " << i;
        EXPECT_NEAR(actual.max[i], expected.max[i], 1e-5f) << "max " << i;
    }
}

const Mesh& mesh_at(const graph::Graph& graph, NodeHandle handle) {
    return *graph[handle].cast<Mesh>();
}

Mesh& mesh_at(graph::Graph& graph, NodeHandle handle) {
    return *graph[handle].cast_mut<Mesh>();
}

void update(graph::Graph& graph) {
    graph.update({800.0f, 600.0f}, 1.0f / 60.0f, graph::GraphUpdateSwitches{});
}

// ---- building ----

TEST(MeshNode, ANewMeshHasTheDefaultsAndStaleCaches) {
    const Mesh built = MeshBuilder(BaseBuilder().with_name("Crate")).build_mesh();
    const Mesh fresh;
    for (const Mesh* mesh : {&built, &fresh}) {
        EXPECT_TRUE(mesh->surfaces().empty());
        EXPECT_EQ(mesh->render_path(), RenderPath::Deferred);
        EXPECT_EQ(mesh->batching_mode(), BatchingMode::None);
        EXPECT_EQ(mesh->blend_shapes_property_name, "blendShapesStorage");
        EXPECT_TRUE(mesh->blend_shapes->empty());
        EXPECT_TRUE(mesh->local_bounding_box_dirty);
        EXPECT_EQ(mesh->world_bounding_box(), AxisAlignedBoundingBox{});
        EXPECT_TRUE(mesh->batch_container().lock()->batches.empty());
        EXPECT_TRUE(mesh->surfaces_variable().is_modified());
        EXPECT_TRUE(mesh->render_path_variable().is_modified());
        EXPECT_TRUE(mesh->batching_mode_variable().is_modified());
        EXPECT_TRUE(mesh->blend_shapes.is_modified());
    }
    EXPECT_EQ(built.base.name().text(), "Crate");
    EXPECT_EQ(built.id(), *kelvane_core::uuid::Uuid::parse("caaf9d7b-bd74-48ce-b7cc-57e9dc65c2e6"));
    EXPECT_EQ(built.summary().find("Crate<mesh::Mesh>") != std::string::npos, true) << built.summary();
}

TEST(MeshNode, TheBuilderKeepsEveryValueItIsGiven) {
    graph::Graph graph = graph::Graph::create();
    const NodeHandle handle = MeshBuilder(BaseBuilder().with_name("Flag"))
                                  .with_surfaces({cube_surface(), cube_surface()})
                                  .with_blend_shapes({BlendShape{"wave", 30.0f}})
                                  .with_blend_shapes_property_name("morphs")
                                  .with_render_path(RenderPath::Forward)
                                  .with_batching_mode(BatchingMode::Dynamic)
                                  .build(graph);
    const Mesh& mesh = mesh_at(graph, handle);
    EXPECT_EQ(mesh.surfaces().size(), 2u);
    EXPECT_EQ(*mesh.blend_shapes, (std::vector<BlendShape>{{"wave", 30.0f}}));
    EXPECT_EQ(mesh.blend_shapes_property_name, "morphs");
    EXPECT_EQ(mesh.render_path(), RenderPath::Forward);
    EXPECT_EQ(mesh.batching_mode(), BatchingMode::Dynamic);
    EXPECT_EQ(graph[graph.root()].base().children.back(), handle);
}

// The five shapes draw the one built-in data each (a new reference), each
// mesh with a placeholder material of its own.
TEST(MeshNode, TheShapeVariantsShareTheBuiltInDataWithOwnPlaceholders) {
    const node::GraphNodeConstructor constructor = Mesh::constructor();
    EXPECT_EQ(constructor.group, "Mesh");
    ASSERT_EQ(constructor.variants.size(), 6u);
    EXPECT_EQ(constructor.variants[0].name, "Empty");
    EXPECT_TRUE(constructor.variants[0].constructor().cast<Mesh>()->surfaces().empty());
    const struct {
        const char* name;
        const surface::BuiltInSurface& data;
    } shapes[] = {{"Cube", surface::cube()},
                  {"Cone", surface::cone()},
                  {"Cylinder", surface::cylinder()},
                  {"Sphere", surface::sphere()},
                  {"Quad", surface::quad()}};
    std::vector<MaterialResource> materials;  // kept alive: identities stay unique
    for (std::size_t i = 0; i < std::size(shapes); ++i) {
        SCOPED_TRACE(shapes[i].name);
        EXPECT_EQ(constructor.variants[i + 1].name, shapes[i].name);
        for (int twice = 0; twice < 2; ++twice) {
            const node::Node made = constructor.variants[i + 1].constructor();
            const Mesh& mesh = *made.cast<Mesh>();
            EXPECT_EQ(mesh.base.name().text(), shapes[i].name);
            ASSERT_EQ(mesh.surfaces().size(), 1u);
            const Surface& surface = mesh.surfaces()[0];
            EXPECT_EQ(surface.data->untyped, shapes[i].data.resource.untyped);
            for (const MaterialResource& seen : materials) EXPECT_NE(seen, *surface.material);
            materials.push_back(*surface.material);
            const auto material = surface.material->data_ref();
            const auto* binding = material->binding_ref("diffuseTexture");
            ASSERT_NE(binding, nullptr);
            ASSERT_NE(binding->as_texture(), nullptr);
            EXPECT_EQ(binding->as_texture()->value,
                      std::optional(kelvane_texture::texture_resource::placeholder().resource));
        }
    }
}

// ---- bounds ----

TEST(MeshBounds, TheLocalBoxIsComputedOnceAndRenewedAfterMutableAccess) {
    Mesh mesh = MeshBuilder(BaseBuilder()).with_surfaces({cube_surface()}).build_mesh();
    expect_box_near(mesh.local_bounding_box(), box(glm::vec3(-0.5f), glm::vec3(0.5f)));
    EXPECT_FALSE(mesh.local_bounding_box_dirty);

    // Replaced through the setter: the cache stays as it was.
    mesh.set_surfaces({cube_surface(glm::scale(glm::mat4(1.0f), glm::vec3(4.0f)))});
    expect_box_near(mesh.local_bounding_box(), box(glm::vec3(-0.5f), glm::vec3(0.5f)));
    // Reached mutably: recomputed.
    (void)mesh.surfaces_mut();
    expect_box_near(mesh.local_bounding_box(), box(glm::vec3(-2.0f), glm::vec3(2.0f)));

    // No surfaces: the empty box.
    mesh.surfaces_mut().clear();
    EXPECT_EQ(mesh.local_bounding_box(), AxisAlignedBoundingBox{});
}

TEST(MeshBounds, DataStillLoadingAddsNothingUntilTheSurfacesAreReachedAgain) {
    const SurfaceResource pending(kelvane_resource::UntypedResource::new_pending(
        kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::External));
    Mesh mesh = MeshBuilder(BaseBuilder())
                    .with_surfaces({cube_surface(), SurfaceBuilder(pending).build()})
                    .build_mesh();
    expect_box_near(mesh.local_bounding_box(), box(glm::vec3(-0.5f), glm::vec3(0.5f)));
    pending.untyped.commit_ok(std::make_unique<SurfaceData>(
        SurfaceData::make_cube(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 3.0f, 0.0f)))));
    expect_box_near(mesh.local_bounding_box(), box(glm::vec3(-0.5f), glm::vec3(0.5f)));
    (void)mesh.surfaces_mut();
    expect_box_near(mesh.local_bounding_box(), box({-0.5f, -0.5f, -0.5f}, {0.5f, 3.5f, 0.5f}));
}

TEST(MeshBounds, TheWorldBoxFollowsTheGlobalTransform) {
    graph::Graph graph = graph::Graph::create();
    const NodeHandle handle =
        graph.add_node(node::Node(MeshBuilder(BaseBuilder()).with_surfaces({cube_surface()}).build_mesh()));
    graph[handle].base_mut().local_transform_mut().set_local_position({2.0f, 0.0f, 0.0f});
    update(graph);
    expect_box_near(graph[handle]->world_bounding_box(), box({1.5f, -0.5f, -0.5f}, {2.5f, 0.5f, 0.5f}));
    graph[handle].base_mut().local_transform_mut().set_local_scale({2.0f, 2.0f, 2.0f});
    update(graph);
    expect_box_near(graph[handle]->world_bounding_box(), box({1.0f, -1.0f, -1.0f}, {3.0f, 1.0f, 1.0f}));
}

// A skinned box is the union under the mesh's own transform and every
// existing bone's skinning matrix; a deleted bone is skipped.
TEST(MeshBounds, ASkinnedBoxIsTheUnionUnderEveryBone) {
    graph::Graph graph = graph::Graph::create();
    const NodeHandle bone = pivot::PivotBuilder(BaseBuilder().with_name("Bone")).build(graph);
    graph[bone].base_mut().local_transform_mut().set_local_position({10.0f, 0.0f, 0.0f});
    graph[bone].base_mut().inv_bind_pose_transform = glm::translate(glm::mat4(1.0f), {0.0f, -4.0f, 0.0f});
    const NodeHandle gone = pivot::PivotBuilder(BaseBuilder().with_name("Gone")).build(graph);
    graph.remove_node(gone);
    const NodeHandle handle =
        MeshBuilder(BaseBuilder())
            .with_surfaces({SurfaceBuilder(embedded(SurfaceData::make_cube(glm::mat4(1.0f))))
                                .with_bones({bone, gone})
                                .build()})
            .build(graph);
    update(graph);
    expect_box_near(graph[handle]->world_bounding_box(), box({-0.5f, -4.5f, -0.5f}, {10.5f, 0.5f, 0.5f}));
}

// ---- saved form ----

// Embedded surface data and materials are read through a resource manager.
class MeshSavedForm : public kelvane_resource::testing::DataFolderTest {
protected:
    MeshSavedForm() : DataFolderTest("mesh-saved-form") {}
    void prepare(kelvane_resource::ResourceManager& manager) override {
        surface::register_surfaces(manager);
        kelvane_material::register_materials(manager);
        kelvane_texture::texture_resource::register_textures(manager);
    }

    kv::Visitor reader_of(kv::Visitor& writer) {
        auto reader = kv::Visitor::load_from_memory(*writer.save_binary_to_memory());
        EXPECT_TRUE(reader.has_value());
        reader->blackboard.register_object(std::make_shared<script::SerializationContext>());
        reader->blackboard.register_object(std::shared_ptr<kelvane_resource::ResourceManager>(
            std::shared_ptr<kelvane_resource::ResourceManager>{}, &manager()));
        return std::move(*reader);
    }
};

// The first three entries of a mesh, as an older or damaged file has them.
void write_head(kv::Visitor& writer, const Mesh& mesh, std::uint32_t render_path_id) {
    Mesh copy = mesh;
    auto region = writer.enter_region("Mesh");
    ASSERT_TRUE(copy.base.visit("Common", writer).has_value());
    auto surfaces = copy.surfaces_variable();
    ASSERT_TRUE(surfaces.visit("Surfaces", writer).has_value());
    auto path = writer.enter_region("RenderPath");
    {
        auto value = writer.enter_region("Value");
        ASSERT_TRUE(kv::visit(render_path_id, "Id", writer).has_value());
    }
    std::uint8_t flags = 1;
    ASSERT_TRUE(kv::visit(flags, "Flags", writer).has_value());
}

TEST_F(MeshSavedForm, AFileWithoutTheBlendShapeEntriesLoadsWithTheirDefaults) {
    const Mesh saved =
        MeshBuilder(BaseBuilder().with_name("Old")).with_surfaces({cube_surface()}).build_mesh();
    kv::Visitor writer;
    write_head(writer, saved, 1);
    kv::Visitor reader = reader_of(writer);
    // What the registry makes before reading.
    Mesh loaded;
    ASSERT_TRUE(loaded.visit("Mesh", reader).has_value());
    EXPECT_EQ(loaded.base.name().text(), "Old");
    EXPECT_EQ(loaded.surfaces().size(), 1u);
    EXPECT_EQ(loaded.render_path(), RenderPath::Forward);
    EXPECT_TRUE(loaded.blend_shapes->empty());
    EXPECT_EQ(loaded.blend_shapes_property_name, "blendShapesStorage");
    EXPECT_TRUE(loaded.local_bounding_box_dirty);
}

TEST_F(MeshSavedForm, AnUnknownRenderPathIsRefused) {
    kv::Visitor writer;
    write_head(writer, MeshBuilder(BaseBuilder()).build_mesh(), 2);
    kv::Visitor reader = reader_of(writer);
    Mesh loaded;
    const auto result = loaded.visit("Mesh", reader);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().to_string().find("Unknown ID for type `RenderPath`: `2`"), std::string::npos)
        << result.error().to_string();
}

TEST_F(MeshSavedForm, EveryFieldRoundTripsAndTheCachesStartStale) {
    Mesh saved = MeshBuilder(BaseBuilder().with_name("Full"))
                     .with_surfaces({cube_surface()})
                     .with_blend_shapes({BlendShape{"smile", 25.0f}, BlendShape{"blink", 75.0f}})
                     .with_blend_shapes_property_name("morphs")
                     .with_render_path(RenderPath::Forward)
                     .with_batching_mode(BatchingMode::Dynamic)
                     .build_mesh();
    (void)saved.local_bounding_box();
    kv::Visitor writer;
    ASSERT_TRUE(saved.visit("Mesh", writer).has_value());
    kv::Visitor reader = reader_of(writer);
    Mesh loaded;
    ASSERT_TRUE(loaded.visit("Mesh", reader).has_value());
    EXPECT_EQ(loaded.base.name().text(), "Full");
    EXPECT_EQ(*loaded.blend_shapes, *saved.blend_shapes);
    EXPECT_EQ(loaded.blend_shapes_property_name, "morphs");
    EXPECT_EQ(loaded.render_path(), RenderPath::Forward);
    EXPECT_EQ(loaded.batching_mode(), BatchingMode::Dynamic);
    ASSERT_EQ(loaded.surfaces().size(), 1u);
    EXPECT_EQ(loaded.surfaces()[0].data->data_ref()->vertex_buffer,
              saved.surfaces()[0].data->data_ref()->vertex_buffer);
    EXPECT_TRUE(loaded.local_bounding_box_dirty);
    expect_box_near(loaded.local_bounding_box(), saved.local_bounding_box());

    // The entries in their order.
    const std::string text = *writer.save_ascii_to_string();
    std::size_t last = 0;
    EXPECT_NE(text.find("Mesh[BlendShapesPropertyName<str:\"morphs\">]"), std::string::npos) << text;
    for (const char* entry : {"Common[", "Surfaces[", "RenderPath[", "BatchingMode[", "BlendShapes["}) {
        const std::size_t at = text.find(entry, last);
        ASSERT_NE(at, std::string::npos) << entry;
        last = at;
    }
}

// ---- reflection ----

TEST(MeshReflection, SixFieldsAndSettersThatMarkAndDropBatches) {
    Mesh mesh = MeshBuilder(BaseBuilder()).with_surfaces({cube_surface()}).build_mesh();
    const kr::Ref ref = kr::Ref::of(mesh);
    EXPECT_EQ(ref.type_name(), "kelvane_impl::scene::mesh::Mesh");
    const char* expected[][2] = {{"base", "Base"},
                                 {"surfaces", "Surfaces"},
                                 {"render_path", "Render Path"},
                                 {"batching_mode", "Batching Mode"},
                                 {"blend_shapes_property_name", "Blend Shapes Property Name"},
                                 {"blend_shapes", "Blend Shapes"}};
    std::size_t count = 0;
    ref.fields_ref([&](std::span<const kr::FieldRef> fields) {
        count = fields.size();
        for (std::size_t i = 0; i < std::min(fields.size(), std::size(expected)); ++i) {
            EXPECT_EQ(fields[i].metadata->name, expected[i][0]);
            EXPECT_EQ(fields[i].metadata->display_name, expected[i][1]);
        }
    });
    EXPECT_EQ(count, std::size(expected));
    EXPECT_EQ(kr::Ref::of(RenderPath::Forward).type_name(), "kelvane_impl::scene::mesh::RenderPath");
    EXPECT_EQ(kr::Ref::of(BatchingMode::Static).type_name(), "kelvane_impl::scene::mesh::BatchingMode");

    // Through reflection the setters run: the old value comes back, the
    // field is marked, and leaving Static drops the batches.
    const auto material = surface::new_standard_material();
    mesh.set_batching_mode(BatchingMode::Static);
    mesh.batch_container().lock()->batches.emplace(1, Batch{embedded(SurfaceData()), material});
    // Sets a field through reflection; the old value as it came back.
    const auto set = [&](const char* field, auto value) {
        std::optional<decltype(value)> previous;
        kr::Mut::of(mesh).set_field(field, kr::ReflectBox::make<decltype(value)>(value),
                                    [&](kr::SetFieldResult result) {
                                        ASSERT_TRUE(result.has_value());
                                        previous = *kr::take<decltype(value)>(std::move(*result));
                                    });
        return previous;
    };
    EXPECT_EQ(set("batching_mode", BatchingMode::Static), BatchingMode::Static);
    EXPECT_EQ(mesh.batch_container().lock()->batches.size(), 1u);
    EXPECT_EQ(set("batching_mode", BatchingMode::Dynamic), BatchingMode::Static);
    EXPECT_TRUE(mesh.batch_container().lock()->batches.empty());
    EXPECT_EQ(mesh.batching_mode(), BatchingMode::Dynamic);
    EXPECT_TRUE(mesh.batching_mode_variable().need_sync());
    EXPECT_EQ(set("render_path", RenderPath::Forward), RenderPath::Deferred);
    EXPECT_EQ(mesh.render_path(), RenderPath::Forward);
    EXPECT_TRUE(mesh.render_path_variable().need_sync());
}

// ---- debug drawing ----

TEST(MeshDebugDraw, ACubeDrawsTheTangentFrameOfEachVertex) {
    graph::Graph graph = graph::Graph::create();
    const NodeHandle handle = MeshBuilder(BaseBuilder()).with_surfaces({cube_surface()}).build(graph);
    graph[handle].base_mut().local_transform_mut().set_local_position({0.0f, 5.0f, 0.0f});
    update(graph);
    debug::SceneDrawingContext drawing;
    graph[handle]->debug_draw(drawing);
    ASSERT_EQ(drawing.lines.size(), 72u);
    const SurfaceData cube = SurfaceData::make_cube(glm::mat4(1.0f));
    const kelvane_core::color::Color colors[3] = {{255, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}};
    for (std::size_t i = 0; i < drawing.lines.size(); ++i) {
        const debug::Line& line = drawing.lines[i];
        EXPECT_EQ(line.color, colors[i % 3]) << i;
        EXPECT_NEAR(glm::length(line.end - line.begin), 0.025f, 1e-6f) << i;
        const glm::vec3 position =
            *cube.vertex_buffer.get(i / 3)->read_vec3(buffer::VertexAttributeUsage::Position);
        EXPECT_NEAR(glm::length(line.begin - (position + glm::vec3(0.0f, 5.0f, 0.0f))), 0.0f, 1e-6f) << i;
        if (i % 3 == 1) {
            const glm::vec3 normal =
                *cube.vertex_buffer.get(i / 3)->read_vec3(buffer::VertexAttributeUsage::Normal);
            EXPECT_NEAR(glm::length(line.end - line.begin - normal * 0.025f), 0.0f, 1e-6f) << i;
        }
    }
    // Data without tangents is skipped, not drawn half.
    const buffer::VertexAttributeDescriptor layout[] = {
        {buffer::VertexAttributeUsage::Position, buffer::VertexAttributeDataType::F32, 3, 0, 0, false},
        {buffer::VertexAttributeUsage::Normal, buffer::VertexAttributeDataType::F32, 3, 0, 1, false}};
    auto untangled = buffer::VertexBuffer::new_with_layout(
        layout, 3, buffer::BytesStorage(std::vector<std::uint8_t>(3 * 24, 0)));
    ASSERT_TRUE(untangled.has_value());
    mesh_at(graph, handle).surfaces_mut() = {
        SurfaceBuilder(embedded(SurfaceData(std::move(*untangled), buffer::TriangleBuffer({{0, 1, 2}}))))
            .build()};
    drawing.lines.clear();
    graph[handle]->debug_draw(drawing);
    EXPECT_TRUE(drawing.lines.empty());
}

}  // namespace kelvane_impl::scene::mesh::tests
