// The pass runner and the caches on a real GL context (a private Xvfb with
// Mesa): the test shader drawn on a 4 × 4 target from tables of named
// values, a texture sampled back exactly, a broken shader's compiler
// message, and a surface drawn through the geometry cache against a golden
// picture.

#include <gtest/gtest.h>

#include <cstdlib>

#include "kelvane-core/testing/stdout_capture.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-graphics-gl/tests/support/scene.hpp"
#include "kelvane-impl/renderer/cache/geometry.hpp"
#include "kelvane-impl/renderer/cache/texture.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace kelvane_impl::renderer::cache {
namespace {

using namespace testing;
using kelvane_core::testing::lines_of;
using kelvane_core::testing::StdoutCapture;
using Pixel = std::array<std::uint8_t, 4>;
namespace glt = kelvane_graphics_gl::testing;

// Rows of the 2 × 2 texture, bottom row first (texture coordinate v = 0).
const std::vector<std::uint8_t> texels = {200, 100, 50,  255, 100, 200, 0,   255,
                                          0,   0,   200, 255, 255, 255, 255, 255};

Pixel texel(std::size_t x, std::size_t y) {
    const std::size_t at = (y * 2 + x) * 4;
    return {texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
}

// Within one level of rounding.
::testing::AssertionResult near(const Pixel& actual, const Pixel& expected) {
    for (std::size_t c = 0; c < 4; ++c) {
        if (std::abs(int(actual[c]) - int(expected[c])) > 1) {
            return ::testing::AssertionFailure()
                   << fmt::format("({}, {}, {}, {}) is not ({}, {}, {}, {})", actual[0], actual[1], actual[2],
                                  actual[3], expected[0], expected[1], expected[2], expected[3]);
        }
    }
    return ::testing::AssertionSuccess();
}

class CacheGlTest : public glt::GlTest {
protected:
    void SetUp() override {
        glt::GlTest::SetUp();
        if (!server) return;
        manager.emplace(quiet_manager());
        target = glt::frame_buffer(*server, {kg::PixelKind::RGBA8}, std::nullopt);
        quad = glt::quad(*server, 0.0f);
        texture = texture_resource(texture_2x2(texels));
        uniforms.emplace(server);
    }

    TextureRenderData& gpu_texture() {
        auto* data = textures.get(*server, *manager, texture);
        EXPECT_NE(data, nullptr);
        return *data;
    }

    std::vector<std::uint8_t> pixels() { return *target->read_pixels(kg::ReadTarget::color(0)); }

    std::optional<kelvane_resource::ResourceManager> manager;
    kg::GpuFrameBuffer target;
    kg::GpuGeometryBuffer quad;
    TextureResource texture;
    TextureCache textures;
    std::optional<UniformBufferCache> uniforms;
};

TEST_F(CacheGlTest, ATextureIsSampledBackExactly) {
    const auto compiled = RenderPassContainer::create(*server, test_definition());
    ASSERT_TRUE(compiled.has_value()) << compiled.error();
    const RenderMaterial<1> material(std::array{NamedValue<GpuResourceBinding>{
        ImmutableString("diffuseTexture"),
        GpuResourceBinding::texture(gpu_texture().gpu_texture, gpu_texture().gpu_sampler)}});
    ASSERT_TRUE(compiled->run_pass(ImmutableString("Primary"), target, quad, glt::view4, material, *uniforms,
                                   kg::element_range::Full{}));
    const auto bytes = pixels();
    for (std::size_t y = 0; y < 4; ++y) {
        for (std::size_t x = 0; x < 4; ++x)
            EXPECT_EQ(glt::pixel_at(bytes, 4, x, y), texel(x / 2, y / 2)) << x << "," << y;
    }
}

TEST_F(CacheGlTest, RunPassDrawsTheNamedValuesOrTheDefaults) {
    const auto compiled = RenderPassContainer::create(*server, test_definition());
    ASSERT_TRUE(compiled.has_value()) << compiled.error();
    const auto diffuse = GpuResourceBinding::texture(gpu_texture().gpu_texture, gpu_texture().gpu_sampler);
    const kelvane_core::color::Color color{128, 255, 64, 255};
    const bool off = false;
    const std::vector<glm::vec3> ws = {glm::vec3(0.2f), glm::vec3(0.0f), glm::vec3(0.4f)};
    const float half = 0.5f;
    const PropertyGroup<1> tinted(
        std::array{NamedValue<MaterialPropertyRef>{ImmutableString("color"), {&color}}});
    const PropertyGroup<2> dimmed(
        std::array{NamedValue<MaterialPropertyRef>{ImmutableString("on"), {&off}},
                   NamedValue<MaterialPropertyRef>{ImmutableString("ws"), {std::span<const glm::vec3>(ws)}}});
    const PropertyGroup<1> mistyped(
        std::array{NamedValue<MaterialPropertyRef>{ImmutableString("color"), {&half}}});

    const auto tint = [&](Pixel p) {
        return Pixel{std::uint8_t(p[0] * 128 / 255.0f + 0.5f), p[1], std::uint8_t(p[2] * 64 / 255.0f + 0.5f),
                     p[3]};
    };
    const auto dim = [](Pixel p) {
        const auto channel = [](std::uint8_t v, float add) {
            return std::uint8_t(std::min(255.0f, v * 0.5f + add * 255.0f) + 0.5f);
        };
        return Pixel{channel(p[0], 0.2f), channel(p[1], 0.0f), channel(p[2], 0.4f), p[3]};
    };
    const auto same = [](Pixel p) { return p; };
    const Pixel untouched{0, 0, 0, 0};
    const auto nothing = [&](Pixel) { return untouched; };

    const std::string mismatch =
        "[ERROR]: Unable to use material property color because of mismatching types.Expected ShaderProperty "
        "{ name: "
        "\"color\", kind: Color { r: 255, g: 255, b: 255, a: 255 } } got Float(0.5). Fallback to shader "
        "default value.";
    struct Case {
        const char* name;
        const char* pass;
        std::array<NamedValue<GpuResourceBinding>, 2> table;
        std::function<Pixel(Pixel)> expected;
        std::string error;  // of run_pass, empty when it draws
        std::vector<std::string> log;
    };
    const auto binding = [](const char* name, GpuResourceBinding value) {
        return NamedValue<GpuResourceBinding>{ImmutableString(name), std::move(value)};
    };
    const Case cases[] = {
        {"colour from the group",
         "Primary",
         {binding("diffuseTexture", diffuse),
          binding("properties", GpuResourceBinding::property_group(tinted))},
         tint,
         "",
         {}},
        {"no group: defaults",
         "Primary",
         {binding("diffuseTexture", diffuse), binding("unrelated", diffuse)},
         same,
         "",
         {}},
        {"a texture under the group's name: defaults, silent",
         "Primary",
         {binding("diffuseTexture", diffuse), binding("properties", diffuse)},
         same,
         "",
         {}},
        {"bool off and an array",
         "Primary",
         {binding("diffuseTexture", diffuse),
          binding("properties", GpuResourceBinding::property_group(dimmed))},
         dim,
         "",
         {}},
        {"a group under the texture's name",
         "Primary",
         {binding("diffuseTexture", GpuResourceBinding::property_group(tinted)),
          binding("properties", diffuse)},
         nothing,
         "Custom error: No texture bound to diffuseTexture resource binding!",
         {}},
        {"an unknown pass",
         "Nope",
         {binding("diffuseTexture", diffuse),
          binding("properties", GpuResourceBinding::property_group(tinted))},
         nothing,
         "Custom error: No render pass with name Nope!",
         {}},
        {"colour given as a float: the default, logged",
         "Primary",
         {binding("diffuseTexture", diffuse),
          binding("properties", GpuResourceBinding::property_group(mistyped))},
         same,
         "",
         {mismatch}},
    };
    for (const Case& c : cases) {
        target->clear(glt::view4, kelvane_core::color::Color{0, 0, 0, 0}, std::nullopt, std::nullopt);
        const RenderMaterial<2> material(c.table);
        StdoutCapture capture;
        const auto drawn = compiled->run_pass(ImmutableString(c.pass), target, quad, glt::view4, material,
                                              *uniforms, kg::element_range::Full{});
        EXPECT_EQ(lines_of(capture.take()), c.log) << c.name;
        if (c.error.empty()) {
            ASSERT_TRUE(drawn.has_value()) << c.name << ": " << drawn.error();
            EXPECT_EQ(drawn->triangles, 2u) << c.name;
        } else {
            ASSERT_FALSE(drawn.has_value()) << c.name;
            EXPECT_EQ(drawn.error().to_string(), c.error) << c.name;
        }
        const auto bytes = pixels();
        for (const auto& [x, y] : {std::pair<std::size_t, std::size_t>{0, 0}, {3, 0}, {0, 3}, {3, 3}}) {
            EXPECT_TRUE(near(glt::pixel_at(bytes, 4, x, y), c.expected(texel(x / 2, y / 2))))
                << c.name << " at (" << x << ", " << y << ")";
        }
    }
}

TEST_F(CacheGlTest, OverrideParametersReplaceThePassStateForOneCall) {
    const auto compiled = RenderPassContainer::create(*server, test_definition());
    ASSERT_TRUE(compiled.has_value());
    const RenderMaterial<1> material(std::array{NamedValue<GpuResourceBinding>{
        ImmutableString("diffuseTexture"),
        GpuResourceBinding::texture(gpu_texture().gpu_texture, gpu_texture().gpu_sampler)}});
    target->clear(glt::view4, kelvane_core::color::Color{0, 0, 0, 0}, std::nullopt, std::nullopt);
    kg::DrawParameters masked = plain_draw();
    masked.color_write = kg::ColorMask{false, false, false, false};
    ASSERT_TRUE(compiled->run_pass(ImmutableString("Primary"), target, quad, glt::view4, material, *uniforms,
                                   kg::element_range::Full{}, &masked));
    EXPECT_EQ(glt::pixel_at(pixels(), 4, 0, 0), (Pixel{0, 0, 0, 0})) << "nothing written under the override";
    ASSERT_TRUE(compiled->run_pass(ImmutableString("Primary"), target, quad, glt::view4, material, *uniforms,
                                   kg::element_range::Full{}));
    EXPECT_EQ(glt::pixel_at(pixels(), 4, 0, 0), texel(0, 0)) << "the pass's own state again";
}

TEST_F(CacheGlTest, ABrokenFragmentNamesTheProgramAndTheStage) {
    const auto failed =
        RenderPassContainer::create(*server, test_definition("void main() { this is not glsl }\n"));
    ASSERT_FALSE(failed.has_value());
    const std::string text = failed.error().to_string();
    const std::string start =
        "Custom error: Failed to create Test_Primary shader' GPU program. Reason: Compilation of "
        "\"Test_Primary_FragmentShader\" shader has failed: ";
    EXPECT_TRUE(text.starts_with(start)) << text;
    EXPECT_GT(text.size(), start.size()) << "the compiler's own message follows";
}

TEST_F(CacheGlTest, ASurfaceDrawnThroughTheGeometryCacheMatchesItsGolden) {
    auto data = scene::mesh::surface::SurfaceData::make_unit_xy_quad();
    // The unit quad, centred and scaled to three quarters of the view.
    const glm::mat4 place = glm::mat4{{1.5f, 0, 0, 0}, {0, 1.5f, 0, 0}, {0, 0, 1, 0}, {-0.75f, -0.75f, 0, 1}};
    ASSERT_TRUE(data.transform_geometry(place).has_value());
    const auto surface = surface_resource(std::move(data));
    GeometryCache geometry;
    const auto gpu = geometry.get(*server, surface);
    ASSERT_TRUE(gpu.has_value()) << gpu.error();

    const auto big = glt::frame_buffer(*server, {kg::PixelKind::RGBA8}, std::nullopt, 16);
    const kg::Viewport view{{0, 0}, {16, 16}};
    big->clear(view, kelvane_core::color::Color{20, 20, 40, 255}, std::nullopt, std::nullopt);
    const auto compiled = RenderPassContainer::create(*server, test_definition());
    ASSERT_TRUE(compiled.has_value());
    const kelvane_core::color::Color color{255, 200, 160, 255};
    const PropertyGroup<1> group(
        std::array{NamedValue<MaterialPropertyRef>{ImmutableString("color"), {&color}}});
    const RenderMaterial<2> material(
        std::array{NamedValue<GpuResourceBinding>{
                       ImmutableString("diffuseTexture"),
                       GpuResourceBinding::texture(gpu_texture().gpu_texture, gpu_texture().gpu_sampler)},
                   NamedValue<GpuResourceBinding>{ImmutableString("properties"),
                                                  GpuResourceBinding::property_group(group)}});
    const auto drawn = compiled->run_pass(ImmutableString("Primary"), big, (*gpu)->buffer, view, material,
                                          *uniforms, kg::element_range::Full{});
    ASSERT_TRUE(drawn.has_value()) << drawn.error();
    const auto bytes = *big->read_pixels(kg::ReadTarget::color(0));
    EXPECT_TRUE(
        kelvane_impl::testing::matches_golden_picture("render_caches_textured_quad_16", bytes, 16, 16));
}

}  // namespace
}  // namespace kelvane_impl::renderer::cache
