// Track batching on graphs built in code: which surfaces are looks and of
// which kind, the palettes and kind materials, and what `batch` makes of a
// track (batch and shadow meshes per kind, shadow flag and cell, life meshes
// merged in place, the nodes the walk leaves alone).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "client/scene/batch/map_batch.hpp"
#include "client/scene/batch/palettes.hpp"
#include "client/scene/looks/surface_look.hpp"
#include "client/scene/map_render.hpp"
#include "client/session/map_load.hpp"
#include "client/tests/scene/map_batch_support.hpp"
#include "common/log.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/tests/support/glb_builder.hpp"
#include "kelvane-impl/resource/gltf/shader.hpp"
#include "kelvane-impl/resource/model/model.hpp"
#include "kelvane-impl/scene/mesh/sprite_vertex.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-material/builtin.hpp"

namespace client::scene {
namespace map_batch_test_cases {

using namespace map_batch;
using namespace scene::map_batch::testing;
using ks::mesh::buffer::VertexAttributeUsage;

// The shadow caster is read from data/shaders: batching runs in the source tree.
class MapBatchTrack : public ::testing::Test {
protected:
    MapBatchTrack() : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(common::testing::source_dir());
    }
    ~MapBatchTrack() override { std::filesystem::current_path(before_); }

    ks::graph::Graph graph = ks::graph::Graph::create();
    NodeHandle root = add_pivot(graph, graph.root(), "track");

    common::Result<BatchReport> run(std::span<const BumperPost> posts = {}) {
        return batch(graph, root, "fixture", posts, game::sim::bodies::Pieces{}, Knobs{});
    }

private:
    std::filesystem::path before_;
};

kelvane_material::MaterialResource gltf_material(
    const std::function<void(kelvane_material::Material&)>& change) {
    auto material = std::make_unique<kelvane_material::Material>(
        *synthetic::look_material(look(10, 20, 30, 40)).data_ref());
    change(*material);
    return kelvane_material::MaterialResource::new_embedded(std::move(material));
}

std::vector<StaticVertex> vertices_of(const ks::mesh::Mesh& mesh, std::size_t surface = 0) {
    auto data = mesh.surfaces().at(surface).data->data_ref();
    const auto& bytes = data->vertex_buffer;
    std::vector<StaticVertex> out(bytes.vertex_count());
    std::memcpy(out.data(), bytes.raw_data().data(), out.size() * sizeof(StaticVertex));
    return out;
}

std::size_t triangles_of(const ks::mesh::Mesh& mesh, std::size_t surface = 0) {
    return mesh.surfaces().at(surface).data->data_ref()->geometry_buffer.size();
}

TEST(MapBatchLooks, PlainGltfMaterialsAreLooksOfTheirKind) {
    const auto texture = one_texel();
    const auto other = one_texel();
    const auto id = [](const kelvane_texture::texture_resource::TextureResource& t) {
        return std::to_string(reinterpret_cast<std::uintptr_t>(t.untyped.identity()));
    };
    struct Case {
        const char* what;
        std::function<void(kelvane_material::Material&)> change;
        std::optional<std::string> kind;  // none: no look
    };
    const std::vector<Case> cases{
        {"plain", [](auto&) {}, "GLTFShader {}"},
        {"an empty diffuseTexture is still a look",
         [](auto& m) {
             m.bind("diffuseTexture", kelvane_material::MaterialResourceBinding(
                                          std::optional<kelvane_material::TextureResource>()));
         },
         "GLTFShader {}"},
        {"a colour from a texture",
         [&](auto& m) { m.bind("diffuseTexture", kelvane_material::MaterialResourceBinding(texture)); },
         std::nullopt},
        {"glow from a texture",
         [&](auto& m) { m.bind("emissionTexture", kelvane_material::MaterialResourceBinding(texture)); },
         std::nullopt},
        {"an extra float is another kind", [](auto& m) { m.set_property("sheen", 0.5f); },
         R"k(GLTFShader {"sheen": "Float(0.5)"})k"},
        {"vectors in shortest form", [](auto& m) { m.set_property("tint", glm::vec3(1, 0, 0)); },
         R"k(GLTFShader {"tint": "Vector3(1, 0, 0)"})k"},
        {"a normal map by its texture",
         [&](auto& m) { m.bind("normalTexture", kelvane_material::MaterialResourceBinding(texture)); },
         "GLTFShader {\"normalTexture\": \"Some(" + id(texture) + ")\"}"},
        {"another normal map, another kind",
         [&](auto& m) { m.bind("normalTexture", kelvane_material::MaterialResourceBinding(other)); },
         "GLTFShader {\"normalTexture\": \"Some(" + id(other) + ")\"}"},
        {"entries in name order",
         [](auto& m) {
             m.set_property("zeta", std::uint32_t{3});
             m.set_property("alpha", true);
         },
         R"k(GLTFShader {"alpha": "Bool(true)", "zeta": "UInt(3)"})k"},
        {"a colour that is no colour", [](auto& m) { m.set_property("diffuseColor", glm::vec4(1)); },
         std::nullopt},
        {"no glow strength",
         [](auto& m) {
             m.try_get_or_insert_property_group("properties")
                 .properties.erase(kelvane_core::sstorage::ImmutableString("emissionStrength"));
         },
         std::nullopt},
        {"another shader", [](auto& m) { m.shader = kelvane_material::shader::standard().resource; },
         std::nullopt},
        // Drawn from both sides: a kind apart, whose material keeps that shader.
        {"double-sided",
         [](auto& m) { m.shader = kelvane_impl::resource::gltf::gltf_double_sided_shader().resource; },
         "GLTFDoubleSidedShader {}"},
        {"double-sided with detail",
         [](auto& m) {
             m.shader = scene::surface_look::load_shader(
                 false, false, true,
                 std::filesystem::path(common::testing::source_dir()) / scene::surface_look::shader_path,
                 true);
         },
         "SurfaceDetailDoubleSided {}"},
    };
    for (const Case& c : cases) {
        const auto found = look_of(surface(Shape().square({}), gltf_material(c.change)));
        ASSERT_EQ(found.has_value(), c.kind.has_value()) << c.what;
        if (!found) continue;
        EXPECT_EQ(found->kind, *c.kind) << c.what;
        EXPECT_EQ(found->look, look(10, 20, 30, 40)) << c.what;
    }

    // Equal materials give equal kind names; a skinned surface is no look.
    auto skinned = surface(Shape().square({}), gltf_material([](auto&) {}));
    EXPECT_EQ(look_of(skinned)->kind,
              look_of(surface(Shape().square({}), gltf_material([](auto&) {})))->kind);
    skinned.bones.set_value_and_mark({NodeHandle(1, 1)});
    EXPECT_FALSE(look_of(skinned).has_value());
    const kelvane_material::MaterialResource pending(kelvane_resource::UntypedResource::new_pending(
        kelvane_core::uuid::Uuid::new_v4(), kelvane_resource::ResourceKind::Embedded));
    EXPECT_FALSE(look_of(surface(Shape().square({}), pending)).has_value());
}

TEST(MapBatchLooks, LooksAndKindsAreNumberedByFirstAppearance) {
    std::vector<Look> looks;
    EXPECT_EQ(index_of(looks, look(1, 2, 3)), 0u);
    EXPECT_EQ(index_of(looks, look(4, 5, 6)), 1u);
    EXPECT_EQ(index_of(looks, look(1, 2, 3)), 0u);
    const Look nan = look(1, 2, 3, 255, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(index_of(looks, nan), 2u);
    EXPECT_EQ(index_of(looks, nan), 3u) << "a NaN look equals nothing, itself included";

    std::vector<Kind> kinds;
    const auto first = synthetic::look_material(look(1, 1, 1));
    EXPECT_EQ(kind_number(kinds, "GLTFShader {}", first), 0u);
    EXPECT_EQ(kind_number(kinds, "GLTFShader {x}", first), 1u);
    EXPECT_EQ(kind_number(kinds, "GLTFShader {}", synthetic::look_material(look(2, 2, 2))), 0u);
    EXPECT_EQ(kinds[0].material, first) << "a kind keeps the material it was first seen with";
}

TEST(MapBatchPalettes, ATexelPerLookAndKindMaterialsThatDrawFromThem) {
    const std::vector<Look> looks{look(255, 0, 0, 128, 0.25f, {2, 3, 4}),
                                  Look{{0, 0, 0, 255}, 0.75f, 0.5f, {}}};
    const std::vector<float> colour = colour_texels(looks);
    ASSERT_EQ(colour.size(), 8u);
    EXPECT_FLOAT_EQ(colour[0], 1.0f);
    EXPECT_FLOAT_EQ(colour[1], 0.0f);
    EXPECT_NEAR(colour[3], 0.50196f, 1e-5f);
    EXPECT_EQ(metallic_roughness_texels(looks), (std::vector<float>{0, 0.25f, 0, 1, 0, 0.5f, 0.75f, 1}));
    EXPECT_EQ(emission_texels(looks), (std::vector<float>{2, 3, 4, 1, 0, 0, 0, 1}));

    const Palettes one = palettes(std::vector<Look>{look(1, 2, 3)});
    {
        auto texture = one.colour.data_ref();
        const auto* size = std::get_if<kelvane_texture::texture_kind::Rectangle>(&texture->kind());
        ASSERT_NE(size, nullptr);
        EXPECT_EQ(size->width, 1u);
        EXPECT_EQ(size->height, 1u);
        EXPECT_EQ(texture->minification_filter(), kelvane_texture::TextureMinificationFilter::Nearest);
        EXPECT_EQ(texture->magnification_filter(), kelvane_texture::TextureMagnificationFilter::Nearest);
    }

    const auto normal_map = one_texel();
    const auto template_material = gltf_material([&](kelvane_material::Material& m) {
        m.bind("diffuseTexture", kelvane_material::MaterialResourceBinding(one_texel()));
        m.bind("normalTexture", kelvane_material::MaterialResourceBinding(normal_map));
    });
    const std::vector<Kind> kinds{{"GLTFShader {}", template_material},
                                  {"GLTFShader {x}", synthetic::look_material(look(9, 9, 9))}};
    const auto made = kind_materials(kinds, one, "fixture");
    ASSERT_EQ(made.size(), 2u);
    for (const auto& material : made) {
        auto m = material.data_ref();
        EXPECT_EQ(m->binding_ref("diffuseTexture")->as_texture()->value, one.colour);
        EXPECT_EQ(m->binding_ref("metallicRoughnessTexture")->as_texture()->value, one.metallic_roughness);
        EXPECT_EQ(m->binding_ref("emissionTexture")->as_texture()->value, one.emission);
        const auto* properties = m->binding_ref("properties")->as_property_group();
        EXPECT_EQ(
            std::get<kelvane_material::material_property::Color>(*properties->property_ref("diffuseColor"))
                .value,
            (kelvane_core::color::Color{255, 255, 255, 255}));
        EXPECT_EQ(
            std::get<kelvane_material::material_property::Float>(*properties->property_ref("roughnessFactor"))
                .value,
            1.0f);
        EXPECT_EQ(std::get<kelvane_material::material_property::Vector3>(
                      *properties->property_ref("emissionStrength"))
                      .value,
                  glm::vec3(1.0f));
    }
    EXPECT_EQ(made[0].data_ref()->binding_ref("normalTexture")->as_texture()->value, normal_map)
        << "the template's normal map stays";
    EXPECT_NE(made[0], template_material);
}

TEST(MapBatchPalettesDeathTest, AKindWhoseTemplateFailedStops) {
    const kelvane_material::MaterialResource pending(kelvane_resource::UntypedResource::new_pending(
        kelvane_core::uuid::Uuid::new_v4(), kelvane_resource::ResourceKind::Embedded));
    const Palettes one = palettes(std::vector<Look>{look(1, 2, 3)});
    const std::vector<Kind> kinds{{"GLTFShader {}", pending}};
    EXPECT_DEATH(kind_materials(kinds, one, "fixture"),
                 "fixture: a material of kind GLTFShader \\{\\} is not loaded");
}

TEST_F(MapBatchTrack, MeshesMergeByKindShadowAndCellIntoWorldSpace) {
    const Look grey = look(200, 200, 200);
    add_mesh(graph, root, "Road", {look_surface(grey)}, Place{{5, 0, 0}});
    add_mesh(graph, root, "Paint", {look_surface(grey)}, Place{{0, 0, 3}, {1, 1, 1}, false});
    const auto report = run();
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ(report->surfaces, 2u);
    EXPECT_EQ(report->looks, 1u);
    EXPECT_EQ(report->kinds, 1u);
    EXPECT_EQ(report->meshes, 2u);
    EXPECT_EQ(report->emptied, 2u);
    EXPECT_TRUE(report->cuts.empty());
    EXPECT_EQ(child_names(graph, root),
              (std::vector<std::string>{"shadow_0_0", "batch_0_0_0_no_shadow", "batch_0_0_0"}));

    const auto* lit = child_mesh(graph, root, "batch_0_0_0");
    ASSERT_NE(lit, nullptr);
    EXPECT_FALSE(*lit->base.cast_shadows) << "its shadow comes from the shadow mesh";
    for (const StaticVertex& v : vertices_of(*lit)) {
        EXPECT_EQ(v.tex_coord, glm::vec2(0.5f, 0.5f)) << "one look: the middle of a 1×1 palette";
        EXPECT_GE(v.position.x, 5.0f) << "baked into world space";
    }
    const auto* shadow = child_mesh(graph, root, "shadow_0_0");
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(*shadow->base.cast_shadows);
    EXPECT_EQ(triangles_of(*shadow), 2u) << "only the shadow-casting road";
    EXPECT_EQ(shadow->surfaces()[0].material->data_ref()->shader.data_ref()->definition.name, "ShadowCaster");
    EXPECT_EQ(vertices_of(*shadow)[0].tex_coord, glm::vec2(0.0f, 0.0f)) << "the look's number";
}

TEST_F(MapBatchTrack, OneLookOfTwoKindsIsOneSlotInTwoBatches) {
    add_mesh(graph, root, "a", {look_surface(look(1, 2, 3))});
    add_mesh(graph, root, "b", {look_surface(look(1, 2, 3), true)});
    add_mesh(graph, root, "c", {look_surface(look(7, 7, 7), true)});
    const auto report = run();
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ(report->looks, 2u);
    EXPECT_EQ(report->kinds, 2u);
    EXPECT_EQ(report->meshes, 2u);
    const auto* second = child_mesh(graph, root, "batch_1_0_0");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(triangles_of(*second), 4u) << "two looks of one kind share a batch";
    ASSERT_NE(child_mesh(graph, root, "batch_0_0_0"), nullptr);
}

TEST_F(MapBatchTrack, ATriangleGoesWholeToTheCellOfItsCentroid) {
    Shape shape;
    shape.triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    // Straddles x = 4096 with its centroid below it; its neighbour shares
    // the corner at 4100 and lies past the border.
    const std::uint32_t a = shape.corner({4090, 0, 0}), b = shape.corner({4100, 0, 0}),
                        c = shape.corner({4090, 0, 1}), d = shape.corner({4110, 0, 0}),
                        e = shape.corner({4100, 0, 1});
    shape.triangles.push_back({{a, c, b}});
    shape.triangles.push_back({{b, e, d}});
    add_mesh(graph, root, "long", {surface(shape, synthetic::look_material(look(1, 2, 3)))});
    const auto report = run();
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ(report->meshes, 2u);
    const auto* near = child_mesh(graph, root, "batch_0_0_0");
    const auto* far = child_mesh(graph, root, "batch_0_1_0");
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(triangles_of(*near), 2u);
    EXPECT_EQ(vertices_of(*near).size(), 6u);
    EXPECT_EQ(triangles_of(*far), 1u);
    EXPECT_EQ(vertices_of(*far).size(), 3u) << "the shared corner is in both cells";
    EXPECT_NE(child_mesh(graph, root, "shadow_1_0"), nullptr);
}

TEST_F(MapBatchTrack, TheWalkLeavesMoversHiddenForwardBatchedAndMorphingMeshesAlone) {
    const Look l = look(9, 8, 7);
    const NodeHandle gate = add_pivot(graph, root, "MOVER_GATE");
    const NodeHandle on_gate = add_mesh(graph, gate, "gate_door", {look_surface(l)});
    const NodeHandle hidden = add_pivot(graph, root, "hidden", false);
    const NodeHandle under_hidden = add_mesh(graph, hidden, "lamp", {look_surface(l)});
    const NodeHandle forward = add_mesh(graph, root, "glass", {look_surface(l)});
    graph[forward].cast_mut<ks::mesh::Mesh>()->set_render_path(ks::mesh::RenderPath::Forward);
    const NodeHandle baked = add_mesh(graph, root, "baked", {look_surface(l)});
    graph[baked].cast_mut<ks::mesh::Mesh>()->set_batching_mode(ks::mesh::BatchingMode::Static);
    const NodeHandle morphing = add_mesh(graph, root, "flag", {look_surface(l)});
    graph[morphing].cast_mut<ks::mesh::Mesh>()->blend_shapes.set_value_and_mark(
        {ks::mesh::BlendShape{"wave", 0.0f}});
    add_mesh(graph, root, "ROCK_LIFE_01", {look_surface(l)});
    const auto report = run();
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ(report->surfaces, 1u) << "only the rock, whose marker in capitals is no life marker";
    EXPECT_EQ(report->emptied, 1u);
    for (const NodeHandle kept : {on_gate, under_hidden, forward, baked, morphing}) {
        ASSERT_TRUE(graph.is_valid_handle(kept));
        const auto& mesh = *graph[kept].cast<ks::mesh::Mesh>();
        ASSERT_EQ(mesh.surfaces().size(), 1u);
        EXPECT_EQ(look_of(mesh.surfaces()[0])->look, l)
            << mesh.base.name().text() << " keeps its own material";
    }
    EXPECT_EQ(child_mesh(graph, root, "ROCK_LIFE_01"), nullptr);
}

TEST_F(MapBatchTrack, TexturedMaterialsAloneMakeNothing) {
    const auto textured = gltf_material(
        [](auto& m) { m.bind("diffuseTexture", kelvane_material::MaterialResourceBinding(one_texel())); });
    const NodeHandle wall = add_mesh(graph, root, "wall", {surface(Shape().square({}), textured)});
    const auto report = run();
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ(report->surfaces + report->emptied + report->meshes + report->looks + report->kinds, 0u);
    EXPECT_EQ(child_names(graph, root), (std::vector<std::string>{"wall"}));
    EXPECT_EQ(graph[wall].cast<ks::mesh::Mesh>()->surfaces()[0].material, textured);
}

TEST_F(MapBatchTrack, PartlyMergedMeshesKeepTheRestAndLifeMeshesAreMergedInPlace) {
    const auto textured = gltf_material(
        [](auto& m) { m.bind("diffuseTexture", kelvane_material::MaterialResourceBinding(one_texel())); });
    const NodeHandle mixed = add_mesh(
        graph, root, "mixed",
        {look_surface(look(1, 1, 1)), surface(Shape().square({}), textured), look_surface(look(2, 2, 2))});
    // An emptied mesh with a life mesh below it keeps its node.
    const NodeHandle wall = add_mesh(graph, root, "wall", {look_surface(look(3, 3, 3))}, Place{{0, 10, 0}});
    const NodeHandle life = add_mesh(
        graph, wall, "tree_life_oak",
        {look_surface(look(4, 4, 4)), look_surface(look(5, 5, 5)), surface(Shape().square({}), textured)},
        Place{{100, 0, 0}});
    const NodeHandle empty = add_mesh(graph, root, "empty", {});
    const auto report = run();
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ(report->surfaces, 3u);
    EXPECT_EQ(report->emptied, 1u);
    EXPECT_EQ(report->looks, 5u);
    ASSERT_EQ(graph[mixed].cast<ks::mesh::Mesh>()->surfaces().size(), 1u);
    EXPECT_EQ(graph[mixed].cast<ks::mesh::Mesh>()->surfaces()[0].material, textured);
    ASSERT_TRUE(graph.is_valid_handle(wall));
    EXPECT_TRUE(graph[wall].cast<ks::mesh::Mesh>()->surfaces().empty());
    EXPECT_TRUE(graph.is_valid_handle(empty));

    ASSERT_TRUE(graph.is_valid_handle(life));
    const auto& tree = *graph[life].cast<ks::mesh::Mesh>();
    ASSERT_EQ(tree.surfaces().size(), 2u) << "the kept surface, then one per kind";
    EXPECT_EQ(tree.surfaces()[0].material, textured);
    const auto merged = vertices_of(tree, 1);
    ASSERT_EQ(merged.size(), 8u);
    EXPECT_EQ(triangles_of(tree, 1), 4u);
    EXPECT_EQ(merged[0].position, glm::vec3(0.0f)) << "in the node's own space";
    EXPECT_FLOAT_EQ(merged[0].tex_coord.x, 3.5f / 5.0f);
    EXPECT_FLOAT_EQ(merged[4].tex_coord.x, 4.5f / 5.0f);
}

// test_loop's meshes have no texture coordinates, so the loader leaves their
// tangents zero; the merged vertices get unit tangents across their normals,
// which the shaders need to read the palette.
TEST_F(MapBatchTrack, VerticesWithoutTangentsGetOnesAcrossTheirNormals) {
    const Look grey = look(9, 9, 9);
    const std::vector<glm::vec3> normals{
        {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, -1}, glm::normalize(glm::vec3(0.2f, 0.95f, 0.1f))};
    Shape shape;
    for (const glm::vec3 n : normals) {
        const std::uint32_t first = shape.corner({0, 0, 0}, n);
        shape.corner({1, 0, 0}, n);
        shape.corner({0, 0, 1}, n);
        shape.triangles.push_back({{first, first + 1, first + 2}});
    }
    for (StaticVertex& v : shape.vertices) v.tangent = glm::vec4(0.0f);
    shape.vertices[0].tangent = {0, 0, 1, -1};  // a tangent the surface gave stays
    const NodeHandle wall = add_mesh(graph, root, "wall", {surface(shape, synthetic::look_material(grey))});
    add_mesh(graph, wall, "flag_life_one", {surface(shape, synthetic::look_material(grey))});
    const auto report = run();
    ASSERT_TRUE(report) << report.error().message;
    const auto* life = child_mesh(graph, wall, "flag_life_one");
    ASSERT_NE(life, nullptr);
    for (const auto& [where, merged] :
         {std::pair{"static", vertices_of(*child_mesh(graph, root, "batch_0_0_0"))},
          std::pair{"life", vertices_of(*life, 0)}}) {
        ASSERT_EQ(merged.size(), normals.size() * 3) << where;
        EXPECT_EQ(merged[0].tangent, glm::vec4(0, 0, 1, -1)) << where;
        for (std::size_t i = 1; i < merged.size(); ++i) {
            const glm::vec3 t(merged[i].tangent);
            EXPECT_NEAR(glm::length(t), 1.0f, 1e-5f) << where << " " << i;
            EXPECT_NEAR(glm::dot(t, merged[i].normal), 0.0f, 1e-5f) << where << " " << i;
            EXPECT_EQ(merged[i].tangent.w, 1.0f) << where << " " << i;
        }
    }
}

TEST_F(MapBatchTrack, MirroredMeshesAreRefusedAndSurfacesWithoutNormalsTakeTheirFaces) {
    add_mesh(graph, root, "m", {look_surface(look(1, 1, 1))}, Place{{0, 0, 0}, {-1, 1, 1}});
    const auto mirrored = run();
    ASSERT_FALSE(mirrored);
    EXPECT_EQ(mirrored.error().message, "fixture: mesh 'm' is mirrored, which the exporter forbids");

    ks::graph::Graph other = ks::graph::Graph::create();
    const NodeHandle top = add_pivot(other, other.root(), "track");
    // Sprite vertices: a position, a texture coordinate and a colour, no
    // normal. Two faces of one vertex fan: one wound facing down, one
    // tilted, of twice its area, towards +x.
    std::vector<ks::mesh::vertex::SpriteVertex> bare(4);
    bare[1].position = {1, 0, 0};
    bare[2].position = {0, 0, 1};
    bare[3].position = {0, 2, 0};
    auto buffer = ks::mesh::buffer::VertexBuffer::new_from_vertices(
        std::span<const ks::mesh::vertex::SpriteVertex>(bare));
    ASSERT_TRUE(buffer);
    auto data =
        ks::mesh::surface::SurfaceResource::new_embedded(std::make_unique<ks::mesh::surface::SurfaceData>(
            std::move(*buffer), ks::mesh::buffer::TriangleBuffer(
                                    {TriangleDefinition{{0, 1, 2}}, TriangleDefinition{{0, 3, 2}}})));
    add_mesh(other, top, "bare",
             {ks::mesh::surface::SurfaceBuilder(data)
                  .with_material(synthetic::look_material(look(1, 1, 1)))
                  .build()});
    const auto missing = batch(other, top, "fixture", {}, game::sim::bodies::Pieces{}, Knobs{});
    ASSERT_TRUE(missing) << missing.error().message;
    EXPECT_EQ(missing->surfaces, 1u) << "a surface without normals is merged with its faces' normals";
    const auto* merged = child_mesh(other, top, "batch_0_0_0");
    ASSERT_NE(merged, nullptr);
    const auto vertices = vertices_of(*merged);
    ASSERT_EQ(vertices.size(), 4u);
    // The shared corners sum both faces by their areas; each face's own
    // corner has that face's normal.
    const glm::vec3 shared = glm::normalize(glm::vec3(0, -1, 0) + glm::vec3(2, 0, 0));
    const std::vector<glm::vec3> normals{shared, {0, -1, 0}, shared, {1, 0, 0}};
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        EXPECT_NEAR(glm::distance(vertices[i].normal, normals[i]), 0.0f, 1e-6f) << i;
        EXPECT_NEAR(glm::dot(glm::vec3(vertices[i].tangent), vertices[i].normal), 0.0f, 1e-6f) << i;
        EXPECT_NEAR(glm::length(glm::vec3(vertices[i].tangent)), 1.0f, 1e-6f) << i;
    }
}

TEST(MapBatchCells, CellsSaturateAndANaNIsCellZero) {
    EXPECT_EQ(cell_of(0.0f), 0);
    EXPECT_EQ(cell_of(4095.9f), 0);
    EXPECT_EQ(cell_of(4096.0f), 1);
    EXPECT_EQ(cell_of(-1.0f), -1);
    EXPECT_EQ(cell_of(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(cell_of(std::numeric_limits<float>::infinity()), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(cell_of(3e38f), std::numeric_limits<std::int32_t>::max());
}

TEST_F(MapBatchTrack, ASyntheticFieldEndsAsOneMeshPerKindAndCell) {
    synthetic::Field field;
    field.meshes = 40;
    field.triangles = 200;
    field.row = 1000;  // 8000 m along x: two cells
    const NodeHandle track = synthetic::build(graph, field);
    const auto report = batch(graph, track, "fixture", {}, game::sim::bodies::Pieces{}, Knobs{});
    ASSERT_TRUE(report) << report.error().message;
    EXPECT_EQ(report->surfaces, 40u);
    EXPECT_EQ(report->kinds, 2u);
    EXPECT_EQ(report->looks, 16u);
    EXPECT_EQ(report->meshes, 4u);
    std::size_t triangles = 0;
    for (const std::string name : {"batch_0_0_0", "batch_0_1_0", "batch_1_0_0", "batch_1_1_0"}) {
        const auto* mesh = child_mesh(graph, track, name);
        ASSERT_NE(mesh, nullptr) << name;
        triangles += triangles_of(*mesh);
    }
    EXPECT_EQ(triangles, 40u * 200u);
}

class LoadLog {
public:
    LoadLog() { common::log::set_test_sink(&LoadLog::keep, this); }
    ~LoadLog() { common::log::set_test_sink(nullptr, nullptr); }
    bool has(std::string_view line) const {
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }

private:
    static void keep(std::string_view, common::log::Level, std::string_view message, void* user) {
        static_cast<LoadLog*>(user)->lines_.emplace_back(message);
    }
    std::vector<std::string> lines_;
};

TEST_F(MapBatchTrack, TheTrackLoadBatchesItsModelAndSaysSo) {
    ks::Scene source = ks::Scene::create();
    const NodeHandle top = add_pivot(source.graph, source.graph.root(), "Scene");
    for (const char* name : {"Road", "Wall", "Grass"})
        add_mesh(source.graph, top, name, {look_surface(look(90, 90, 90))});
    add_mesh(source.graph, top, "Kerb", {look_surface(look(200, 20, 20))},
             Place{{0, 0, 0}, {1, 1, 1}, false});
    const auto model = kelvane_impl::resource::model::ModelResource::new_embedded(
        std::make_unique<kelvane_impl::resource::model::Model>(kelvane_graph::NodeMapping::UseNames,
                                                               std::move(source)));
    game::tests::GlbBuilder file;
    file.add_node({.name = "Road"});
    file.set_scene_extras(R"({"time_of_day": "day"})");
    const std::vector<std::uint8_t> bytes = file.build();
    ks::Scene scene = ks::Scene::create();
    const LoadLog log;
    const game::track::Track track;
    const auto loaded = session::finish_map_load(scene, model, track, "maps/f/map.glb", "f", bytes, false,
                                                 true, false, false);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_TRUE(
        log.has("track model 'f': 4 surfaces in 2 looks and 1 kinds drawn as 2 meshes, 4 meshes emptied"));
    EXPECT_FALSE(log.has("track model 'f': 0 meshes of trackside LED screens joined into one"))
        << "no sign screen material, no line";
    const std::vector<std::string> made = child_names(scene.graph, loaded->nodes.root);
    for (const char* name : {"shadow_0_0", "batch_0_0_0_no_shadow", "batch_0_0_0"})
        EXPECT_NE(std::find(made.begin(), made.end(), name), made.end()) << name;
}

}  // namespace map_batch_test_cases
}  // namespace client::scene
