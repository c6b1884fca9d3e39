// The built-in shaders and materials against a table written from their
// descriptions, their registration (found by id without any file access),
// and building them once from many threads.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kelvane-material/builtin.hpp"
#include "kelvane-material/tests/support.hpp"

namespace kelvane_material {
namespace {

namespace gp = kelvane_graphics::gpu_program;
namespace kg = kelvane_graphics;
using kelvane_resource::ResourceKind;

enum class Blend { None, Alpha, AlphaMax };

struct PassRow {
    const char* name;
    bool cull;  // back faces
    bool color;
    bool depth_write;
    std::optional<kg::CompareFunc> depth_test;
    Blend blend;
};

struct ResourceRow {
    const char* name;
    std::optional<gp::resource_kind::Texture> texture;  // none: a property group
    std::size_t binding;
};

struct ShaderRow {
    const shader::BuiltInShader& (*get)();
    const char* id;
    const char* uuid;
    const char* name;
    std::vector<PassRow> passes;
    std::vector<ResourceRow> resources;
    bool forward_only;
};

gp::resource_kind::Texture tex(gp::SamplerKind kind, gp::SamplerFallback fallback) {
    return {kind, fallback};
}

using enum gp::SamplerFallback;
using gp::SamplerKind;
constexpr auto Less = kg::CompareFunc::Less;
constexpr auto LessOrEqual = kg::CompareFunc::LessOrEqual;

std::vector<ResourceRow> standard_textures() {
    return {{"diffuseTexture", tex(SamplerKind::Sampler2D, White), 0},
            {"normalTexture", tex(SamplerKind::Sampler2D, Normal), 1},
            {"metallicTexture", tex(SamplerKind::Sampler2D, Black), 2},
            {"roughnessTexture", tex(SamplerKind::Sampler2D, White), 3},
            {"heightTexture", tex(SamplerKind::Sampler2D, Black), 4},
            {"emissionTexture", tex(SamplerKind::Sampler2D, Black), 5},
            {"lightmapTexture", tex(SamplerKind::Sampler2D, Black), 6},
            {"aoTexture", tex(SamplerKind::Sampler2D, White), 7}};
}

std::vector<ResourceRow> standard_resources() {
    auto rows = standard_textures();
    rows.insert(rows.end(), {{"blendShapesStorage", tex(SamplerKind::Sampler3D, Volume), 8},
                             {"properties", std::nullopt, 0},
                             {"kelvane_instanceData", std::nullopt, 1},
                             {"kelvane_boneMatrices", std::nullopt, 2},
                             {"kelvane_graphicsSettings", std::nullopt, 3},
                             {"kelvane_cameraData", std::nullopt, 4},
                             {"kelvane_lightData", std::nullopt, 5}});
    return rows;
}

std::vector<PassRow> standard_passes(bool cull) {
    return {{"GBuffer", cull, true, true, Less, Blend::None},
            {"Forward", cull, true, true, Less, Blend::Alpha},
            {"DirectionalShadow", cull, false, true, Less, Blend::None},
            {"SpotShadow", cull, false, true, Less, Blend::None},
            {"PointShadow", cull, true, true, Less, Blend::None}};
}

std::vector<ShaderRow> shader_table() {
    auto terrain = standard_textures();
    terrain.insert(terrain.end(), {{"maskTexture", tex(SamplerKind::Sampler2D, White), 8},
                                   {"heightMapTexture", tex(SamplerKind::Sampler2D, White), 9},
                                   {"holeMaskTexture", tex(SamplerKind::Sampler2D, White), 10},
                                   {"properties", std::nullopt, 0},
                                   {"kelvane_instanceData", std::nullopt, 1},
                                   {"kelvane_graphicsSettings", std::nullopt, 2},
                                   {"kelvane_cameraData", std::nullopt, 3},
                                   {"kelvane_lightData", std::nullopt, 4}});
    const std::vector<ResourceRow> two_d{{"diffuseTexture", tex(SamplerKind::Sampler2D, White), 0},
                                         {"kelvane_instanceData", std::nullopt, 0},
                                         {"kelvane_lightData", std::nullopt, 1},
                                         {"kelvane_lightsBlock", std::nullopt, 2}};
    const std::vector<PassRow> two_d_pass{{"Forward", false, true, true, LessOrEqual, Blend::Alpha}};
    return {
        {&shader::standard, "Default Shader", "87195f6e-cba4-4c27-9f89-d0bf726db965", "StandardShader",
         standard_passes(true), standard_resources(), false},
        {&shader::standard_2d, "2D Shader", "55fa05b0-3c25-4e46-bae7-65f093185b75", "Standard2DShader",
         two_d_pass, two_d, true},
        {&shader::standard_sprite,
         "Sprite Shader",
         "a135826a-4c1b-46d5-ba1f-0c9a226aa52c",
         "StandardSpriteShader",
         {{"Forward", false, true, false, Less, Blend::Alpha}},
         {{"diffuseTexture", tex(SamplerKind::Sampler2D, White), 0},
          {"kelvane_instanceData", std::nullopt, 0},
          {"kelvane_cameraData", std::nullopt, 1}},
         true},
        {&shader::standard_widget,
         "Widget Shader",
         "f5908aa4-e187-42a8-95d2-dc6577f6def4",
         "Widget",
         {{"Forward", true, true, true, Less, Blend::None},
          {"Clip", false, false, false, std::nullopt, Blend::None}},
         {{"kelvane_widgetTexture", tex(SamplerKind::Sampler2D, White), 0},
          {"kelvane_widgetData", std::nullopt, 0}},
         true},
        {&shader::standard_terrain,
         "Terrain Shader",
         "4911aafe-9bb1-4115-a958-25b57b87b51e",
         "StandardTerrainShader",
         {{"GBuffer", true, true, true, LessOrEqual, Blend::AlphaMax},
          {"Forward", true, true, true, Less, Blend::AlphaMax},
          {"SpotShadow", true, false, true, Less, Blend::None},
          {"DirectionalShadow", true, false, true, Less, Blend::None},
          {"PointShadow", true, true, true, Less, Blend::None}},
         terrain,
         false},
        {&shader::standard_twosides, "Two Sides Shader", "f7979409-5185-4e1c-a644-d53cea64af8f",
         "StandardTwoSidesShader", standard_passes(false), standard_resources(), false},
        {&shader::standard_particle_system,
         "Particle System Shader",
         "eb474445-6a25-4481-bca9-f919699c300f",
         "StandardParticleSystemShader",
         {{"Forward", false, true, false, Less, Blend::Alpha}},
         {{"diffuseTexture", tex(SamplerKind::Sampler2D, White), 0},
          {"kelvane_sceneDepth", tex(SamplerKind::Sampler2D, White), 1},
          {"properties", std::nullopt, 0},
          {"kelvane_instanceData", std::nullopt, 1},
          {"kelvane_cameraData", std::nullopt, 2},
          {"kelvane_lightsBlock", std::nullopt, 3},
          {"kelvane_lightData", std::nullopt, 4}},
         true},
        {&shader::standard_tile, "Tile Shader", "5f29dd3a-ea99-480c-bb02-d2c6420843b1", "Standard2DShader",
         two_d_pass, two_d, true},
    };
}

std::optional<kg::BlendParameters> blend_of(Blend blend) {
    if (blend == Blend::None) return std::nullopt;
    kg::BlendParameters p;
    p.func = {kg::BlendFactor::SrcAlpha, kg::BlendFactor::OneMinusSrcAlpha, kg::BlendFactor::SrcAlpha,
              kg::BlendFactor::OneMinusSrcAlpha};
    p.equation = {kg::BlendMode::Add, blend == Blend::AlphaMax ? kg::BlendMode::Max : kg::BlendMode::Add};
    return p;
}

TEST(BuiltIns, ShadersMatchTheirTable) {
    for (const ShaderRow& row : shader_table()) {
        SCOPED_TRACE(row.id);
        const shader::BuiltInShader& built = row.get();
        EXPECT_EQ(built.id, std::filesystem::path(row.id));
        ASSERT_TRUE(built.data_source.has_value());
        EXPECT_EQ(std::get<std::string_view>(built.data_source->extension), "shader");
        EXPECT_EQ(built.resource.untyped.resource_uuid().to_string(), row.uuid);
        EXPECT_EQ(built.resource.untyped.kind(), ResourceKind::External);
        ASSERT_TRUE(built.resource.untyped.is_ok());
        const shader::ShaderDefinition definition = built.resource.data_ref()->definition;
        EXPECT_EQ(definition.name, row.name);
        const std::vector<std::string> disabled =
            row.forward_only
                ? std::vector<std::string>{"GBuffer", "DirectionalShadow", "PointShadow", "SpotShadow"}
                : std::vector<std::string>{};
        EXPECT_EQ(definition.disabled_passes, disabled);

        ASSERT_EQ(definition.passes.size(), row.passes.size());
        for (std::size_t i = 0; i < row.passes.size(); ++i) {
            const PassRow& expected = row.passes[i];
            const kg::DrawParameters& p = definition.passes[i].draw_parameters;
            SCOPED_TRACE(expected.name);
            EXPECT_EQ(definition.passes[i].name, expected.name);
            EXPECT_EQ(p.cull_face, expected.cull ? std::optional(kg::CullFace::Back) : std::nullopt);
            EXPECT_EQ(p.color_write,
                      (kg::ColorMask{expected.color, expected.color, expected.color, expected.color}));
            EXPECT_EQ(p.depth_write, expected.depth_write);
            EXPECT_EQ(p.depth_test, expected.depth_test);
            EXPECT_EQ(p.blend, blend_of(expected.blend));
            EXPECT_FALSE(p.stencil_test.has_value());
            EXPECT_FALSE(p.scissor_box.has_value());
            const kg::StencilAction zpass =
                std::string_view(expected.name) == "Clip" ? kg::StencilAction::Incr : kg::StencilAction::Keep;
            const kg::StencilOp op{kg::StencilAction::Keep, kg::StencilAction::Keep, zpass, 0xFFFF'FFFF};
            EXPECT_EQ(p.stencil_op, op);
            EXPECT_GT(definition.passes[i].vertex_shader_line, 0);
            EXPECT_GT(definition.passes[i].fragment_shader_line, definition.passes[i].vertex_shader_line);
        }

        ASSERT_EQ(definition.resources.size(), row.resources.size());
        for (std::size_t i = 0; i < row.resources.size(); ++i) {
            const ResourceRow& expected = row.resources[i];
            const auto& resource = definition.resources[i];
            SCOPED_TRACE(expected.name);
            EXPECT_EQ(resource.name.text(), expected.name);
            EXPECT_EQ(resource.binding, expected.binding);
            if (expected.texture) {
                EXPECT_EQ(resource.kind, gp::ShaderResourceKind(*expected.texture));
            } else {
                const auto* group = std::get_if<gp::resource_kind::PropertyGroup>(&resource.kind);
                ASSERT_NE(group, nullptr);
                if (auto engine = shader::engine_group_properties(expected.name)) {
                    EXPECT_TRUE(std::ranges::equal(group->properties, *engine));
                }
            }
        }
    }
    // The 2D and tile shaders share a name and nothing else.
    EXPECT_EQ(shader::standard_2d().resource.data_ref()->definition.name,
              shader::standard_tile().resource.data_ref()->definition.name);
    EXPECT_NE(shader::standard_2d().resource, shader::standard_tile().resource);
}

TEST(BuiltIns, PropertyGroupsOfTheStandardShaders) {
    namespace pk = gp::property_kind;
    const auto properties_of = [](const shader::BuiltInShader& built) {
        for (const auto& resource : built.resource.data_ref()->definition.resources)
            if (resource.name == std::string_view("properties"))
                return std::get<gp::resource_kind::PropertyGroup>(resource.kind).properties;
        return std::vector<gp::ShaderProperty>{};
    };
    const std::vector<gp::ShaderProperty> standard{
        {ImmutableString("texCoordScale"), pk::Vector2{glm::vec2(1.0f)}},
        {ImmutableString("layerIndex"), pk::UInt{0}},
        {ImmutableString("emissionStrength"), pk::Vector3{glm::vec3(2.0f)}},
        {ImmutableString("diffuseColor"), pk::Color{255, 255, 255, 255}},
        {ImmutableString("parallaxCenter"), pk::Float{0.0f}},
        {ImmutableString("parallaxScale"), pk::Float{0.08f}}};
    EXPECT_EQ(properties_of(shader::standard()), standard);
    EXPECT_EQ(properties_of(shader::standard_twosides()), standard);
    auto terrain = standard;
    terrain.insert(terrain.begin(), {ImmutableString("nodeUvOffsets"), pk::Vector4{glm::vec4(0.0f)}});
    EXPECT_EQ(properties_of(shader::standard_terrain()), terrain);
    EXPECT_EQ(
        properties_of(shader::standard_particle_system()),
        (std::vector<gp::ShaderProperty>{{ImmutableString("softBoundarySharpnessFactor"), pk::Float{100.0f}},
                                         {ImmutableString("useLighting"), pk::Bool{false}}}));
}

TEST(BuiltIns, MaterialsSitOnTheirShadersWithoutBindings) {
    const struct {
        const BuiltInMaterial& (*get)();
        const shader::BuiltInShader& (*shader)();
        const char* id;
        const char* uuid;
    } table[] = {
        {&standard, &shader::standard, "Default Material", "fac37721-d1b8-422e-ae0c-83196ecd0a26"},
        {&standard_2d, &shader::standard_2d, "2D Material", "fe78a0d0-d059-4156-bc63-c3d2e36ad4b6"},
        {&standard_sprite, &shader::standard_sprite, "Sprite Material",
         "3e331786-baae-412b-9d99-7370174bca43"},
        {&standard_widget, &shader::standard_widget, "Widget Material",
         "e5d61a6f-5c94-4137-b303-1ae29cfff6e7"},
        {&standard_terrain, &shader::standard_terrain, "Terrain Material",
         "0e407e22-41ad-4763-9adb-9d2e86351ece"},
        {&standard_twosides, &shader::standard_twosides, "Two Sides Material",
         "24115321-7766-495c-bc3a-75db2f73d26d"},
        {&standard_particle_system, &shader::standard_particle_system, "Particle SystemMaterial",
         "5bebe6e5-4aeb-496f-88f6-abe2b1ac798b"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.id);
        const BuiltInMaterial& built = row.get();
        EXPECT_EQ(built.id, std::filesystem::path(row.id));
        EXPECT_FALSE(built.data_source.has_value());
        EXPECT_EQ(built.resource.untyped.resource_uuid().to_string(), row.uuid);
        EXPECT_EQ(built.resource.untyped.kind(), ResourceKind::External);
        EXPECT_EQ(built.resource.data_ref()->shader, row.shader().resource);
        EXPECT_TRUE(built.resource.data_ref()->resource_bindings.empty());
    }
    EXPECT_EQ(std::string("Particle SystemMaterial").size(), 23u);
    // A material made in code starts on the standard shader.
    EXPECT_EQ(Material().shader, shader::standard().resource);
}

TEST(BuiltIns, EightThreadsBuildEachOnce) {
    std::vector<const void*> seen(8);
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < 8) std::this_thread::yield();
            seen[i] = standard_particle_system().resource.untyped.identity();
        });
    }
    for (auto& t : threads) t.join();
    for (const void* identity : seen) EXPECT_EQ(identity, seen.front());
    EXPECT_EQ(standard_particle_system().resource.data_ref()->shader,
              shader::standard_particle_system().resource);
}

// Counts every file operation of the manager's io.
class CountingIo final : public kelvane_resource::FsResourceIo {
public:
    std::atomic<int> calls{0};
    kelvane_resource::Task<kelvane_resource::FileResult<kelvane_resource::Bytes>> load_file(
        std::filesystem::path path) override {
        ++calls;
        return FsResourceIo::load_file(std::move(path));
    }
    kelvane_resource::FileResult<std::filesystem::path> canonicalize_path(
        const std::filesystem::path& path) const override {
        ++const_cast<CountingIo*>(this)->calls;
        return FsResourceIo::canonicalize_path(path);
    }
    bool exists_sync(const std::filesystem::path& path) const override {
        ++const_cast<CountingIo*>(this)->calls;
        return FsResourceIo::exists_sync(path);
    }
    kelvane_resource::Task<bool> exists(std::filesystem::path path) override {
        ++calls;
        return FsResourceIo::exists(std::move(path));
    }
    kelvane_resource::FileResult<std::filesystem::path> real_path(
        const std::filesystem::path& path) const override {
        ++const_cast<CountingIo*>(this)->calls;
        return FsResourceIo::real_path(path);
    }
};

TEST(BuiltIns, RequestsByIdTouchNoFile) {
    auto io = std::make_shared<CountingIo>();
    kelvane_resource::ResourceManager manager(
        std::make_shared<kelvane_core::task::TaskPool>(1, "builtin-test"), io);
    register_materials(manager);
    const auto shader = manager.request<shader::Shader>("Default Shader");
    const auto material = manager.request<Material>("Particle SystemMaterial");
    EXPECT_EQ(shader, shader::standard().resource);
    EXPECT_EQ(material, standard_particle_system().resource);
    EXPECT_EQ(io->calls.load(), 0);
    const auto* entry = manager.state()->built_in_resources.find("Default Shader");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->resource_uuid.to_string(), "87195f6e-cba4-4c27-9f89-d0bf726db965");
    EXPECT_EQ(manager.state()->built_in_resources.size(), 15u);
}

}  // namespace
}  // namespace kelvane_material
