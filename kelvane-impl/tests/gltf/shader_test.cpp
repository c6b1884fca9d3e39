// The two glTF material shaders: what their definitions declare (ids,
// passes with their draw state, resources, the properties imported
// materials set) and that every pass compiles and links on a real GL
// context.

#include <gtest/gtest.h>

#include <algorithm>

#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/resource/gltf/shader.hpp"

namespace kelvane_impl::resource::gltf {
namespace {

namespace kg = kelvane_graphics;
namespace gp = kelvane_graphics::gpu_program;

struct ShaderRow {
    const kelvane_material::shader::BuiltInShader& built;
    const char* id;
    const char* uuid;
    const char* name;
    bool foliage;
    bool both_sides;  // no face culled where glTF's own passes cull the back
};

std::vector<ShaderRow> shader_rows() {
    return {{gltf_shader(), "GltfShader", "33ee0142-f345-4c0a-9aca-d1f684a3485b", "GLTFShader", false, false},
            {gltf_foliage_shader(), "GltfFoliageShader", "5c1a5f9a-6a6e-4c1e-9a3a-f00d5e7a9c10",
             "GLTFFoliageShader", true, true},
            {gltf_double_sided_shader(), "GltfDoubleSidedShader", "8b0d3f6e-2c47-4e1a-b5d9-61a7c3e40f28",
             "GLTFDoubleSidedShader", false, true}};
}

TEST(GltfShaders, DeclareTheirPassesResourcesAndProperties) {
    for (const ShaderRow& row : shader_rows()) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.built.id, std::filesystem::path(row.id));
        EXPECT_EQ(row.built.resource.untyped.resource_uuid().to_string(), row.uuid);
        EXPECT_EQ(row.built.resource.untyped.kind(), kelvane_resource::ResourceKind::External);
        const auto definition = row.built.resource.data_ref()->definition;
        EXPECT_EQ(definition.name, row.name);
        // Foliage is seen from both sides; no shadow pass culls, so a light
        // inside a closed mesh cannot leak through its far walls.
        const std::optional<kg::CullFace> back = kg::CullFace::Back;
        const std::optional<kg::CullFace> none;
        const std::vector<std::tuple<std::string, std::optional<kg::CullFace>, bool, bool>> passes = {
            {"GBuffer", row.both_sides ? none : back, true, false},
            {"Forward", row.both_sides ? none : back, true, true},
            {"DirectionalShadow", none, false, false},
            {"SpotShadow", none, false, false},
            {"PointShadow", none, true, false}};
        ASSERT_EQ(definition.passes.size(), passes.size());
        for (std::size_t i = 0; i < passes.size(); ++i) {
            const auto& [name, cull, colour, blend] = passes[i];
            const kg::DrawParameters& p = definition.passes[i].draw_parameters;
            EXPECT_EQ(definition.passes[i].name, name);
            EXPECT_EQ(p.cull_face, cull) << name;
            EXPECT_EQ(p.color_write, (kg::ColorMask{colour, colour, colour, colour})) << name;
            EXPECT_EQ(p.blend.has_value(), blend) << name;
            EXPECT_TRUE(p.depth_write);
            EXPECT_EQ(p.depth_test, kg::CompareFunc::Less);
        }
        std::vector<std::pair<std::string, std::uint32_t>> resources;
        std::vector<std::string> properties;
        for (const auto& resource : definition.resources) {
            resources.emplace_back(resource.name.text(), resource.binding);
            if (const auto* group = std::get_if<gp::resource_kind::PropertyGroup>(&resource.kind);
                group != nullptr && resource.name.text() == "properties") {
                for (const auto& property : group->properties) properties.emplace_back(property.name.text());
            }
        }
        EXPECT_EQ(resources,
                  (std::vector<std::pair<std::string, std::uint32_t>>{{"diffuseTexture", 0},
                                                                      {"normalTexture", 1},
                                                                      {"metallicRoughnessTexture", 2},
                                                                      {"heightTexture", 3},
                                                                      {"emissionTexture", 4},
                                                                      {"lightmapTexture", 5},
                                                                      {"aoTexture", 6},
                                                                      {"blendShapesStorage", 7},
                                                                      {"properties", 0},
                                                                      {"kelvane_instanceData", 1},
                                                                      {"kelvane_boneMatrices", 2},
                                                                      {"kelvane_graphicsSettings", 3},
                                                                      {"kelvane_cameraData", 4},
                                                                      {"kelvane_lightData", 5}}));
        std::vector<std::string> expected = {"texCoordScale",  "layerIndex",     "emissionStrength",
                                             "diffuseColor",   "parallaxCenter", "parallaxScale",
                                             "metallicFactor", "roughnessFactor"};
        if (row.foliage) {
            for (const char* sway : {"swayAmplitude", "swayFrequency", "swayFlutterAmp", "swayFlutterFreq",
                                     "swayMaskGamma", "swayWaveHeight", "swayTime", "swayWindDir"})
                expected.emplace_back(sway);
        }
        EXPECT_EQ(properties, expected);
    }
    // Every user shares the one resource.
    EXPECT_EQ(gltf_shader().resource, gltf_shader().resource);
    EXPECT_NE(gltf_shader().resource, gltf_foliage_shader().resource);
    EXPECT_NE(gltf_shader().resource, gltf_double_sided_shader().resource);
}

using GltfShadersOnGl = kelvane_graphics_gl::testing::GlTest;

TEST_F(GltfShadersOnGl, EveryPassCompilesAndLinks) {
    for (const ShaderRow& row : shader_rows()) {
        const auto definition = row.built.resource.data_ref()->definition;
        for (const auto& pass : definition.passes) {
            SCOPED_TRACE(definition.name + " " + pass.name);
            auto program = server->create_program(pass.name, pass.vertex_shader.code, pass.vertex_shader_line,
                                                  pass.fragment_shader.code, pass.fragment_shader_line,
                                                  definition.resources);
            EXPECT_TRUE(program.has_value()) << (program ? "" : program.error().to_string());
        }
    }
}

}  // namespace
}  // namespace kelvane_impl::resource::gltf
