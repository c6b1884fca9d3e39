// The lit test scene through the ambient stage of the deferred lighting on a
// real GL context (a private Xvfb with Mesa), against golden pictures: its
// geometry buffer filled as a view fills it, the ambient occlusion drawn
// from seed 1, and the ambient pass alone (no light nodes) over the built-in
// sky box, lit by that sky's convolved irradiance and specular cubes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "kelvane-impl/renderer/bundle/storage.hpp"
#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/renderer/convolution.hpp"
#include "kelvane-impl/renderer/pass_inputs.hpp"
#include "kelvane-impl/renderer/pass_names.hpp"
#include "kelvane-impl/renderer/quality.hpp"
#include "kelvane-impl/renderer/ssao/ssao_renderer.hpp"
#include "kelvane-impl/scene/scene/rendering_options.hpp"
#include "kelvane-impl/scene/skybox/skybox.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/renderer/lighting/lighting_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"
#include "kelvane-impl/tests/support/lit_scene.hpp"

namespace kelvane_impl::renderer {
namespace {

using namespace testing;
using kelvane_impl::testing::LitScene;

// Four times the scene's own frame each way (the camera keeps its aspect):
// at 160 × 96 the cube would be six occlusion texels wide.
constexpr std::uint32_t lit_width = 4 * std::uint32_t(LitScene::frame_size.x);
constexpr std::uint32_t lit_height = 4 * std::uint32_t(LitScene::frame_size.y);

ObserverInfo observer_of_lit_scene(const LitScene& scene) {
    const scene::camera::Camera& camera = scene.camera();
    ObserverInfo observer;
    observer.view_matrix = camera.view_matrix();
    observer.projection_matrix = camera.projection_matrix();
    observer.view_projection_matrix = camera.view_projection_matrix();
    observer.observer_position = LitScene::camera_position;
    observer.z_near = LitScene::camera_z_near;
    observer.z_far = LitScene::camera_z_far;
    return observer;
}

// Linear light as the sRGB bytes a screen shows, clamped to 0..1: the
// picture without tone mapping, so that what the pass wrote is what is seen.
std::uint8_t srgb_byte(float linear) {
    const float c = std::clamp(linear, 0.0f, 1.0f);
    const float encoded = c < 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::lround(encoded * 255.0f));
}

class LitSceneAmbientGl : public ShaderHarnessGlTest {
protected:
    void SetUp() override {
        ShaderHarnessGlTest::SetUp();
        if (!server) return;
        allocator.emplace(cache::UniformMemoryAllocator::for_capabilities(server->capabilities()));
        quality.use_occlusion_culling = false;  // one frame: nothing to cull from
        auto made = GBuffer::create(*server, lit_width, lit_height);
        ASSERT_TRUE(made.has_value()) << made.error();
        gbuffer.emplace(std::move(*made));
        const bundle::RenderDataBundleStorage storage =
            bundle::RenderDataBundleStorage::from_graph(scene->graph, scene::graph::physics::BitMask::all(),
                                                        observer, GBUFFER_PASS_NAME, false, 0.0f, surfaces);
        const auto filled =
            gbuffer->fill({*server, observer, geometry, storage, textures, shaders, *resources, quality,
                           scene->graph, *uniforms, *allocator, manager});
        ASSERT_TRUE(filled.has_value()) << filled.error();
        EXPECT_EQ(filled->draw_calls, 4u) << "ground, cube, sphere and pole";
        auto occlusion = ssao::ScreenSpaceAmbientOcclusionRenderer::create(*server, lit_width, lit_height, 1);
        ASSERT_TRUE(occlusion.has_value()) << occlusion.error();
        ssao.emplace(std::move(*occlusion));
        const auto drawn = ssao->render(
            {*server, observer.view_matrix, observer.projection_matrix, *gbuffer, *resources, *uniforms});
        ASSERT_TRUE(drawn.has_value()) << drawn.error();
    }
    void TearDown() override {
        ssao.reset();
        gbuffer.reset();
        allocator.reset();
        ShaderHarnessGlTest::TearDown();
    }

    std::unique_ptr<LitScene> scene = kelvane_impl::testing::make_lit_scene();
    ObserverInfo observer = observer_of_lit_scene(*scene);
    std::optional<cache::UniformMemoryAllocator> allocator;
    kelvane_resource::ResourceManager manager = cache::testing::quiet_manager();
    cache::TextureCache textures;
    cache::GeometryCache geometry;
    cache::ShaderCache shaders;
    cache::DynamicSurfaceCache surfaces;
    QualitySettings quality;
    std::optional<GBuffer> gbuffer;
    std::optional<ssao::ScreenSpaceAmbientOcclusionRenderer> ssao;
};

TEST_F(LitSceneAmbientGl, OcclusionOfTheTestSceneFromSeedOne) {
    if (!server) GTEST_SKIP();
    const std::size_t w = ssao->width(), h = ssao->height();
    ASSERT_EQ(w, lit_width / 2);
    ASSERT_EQ(h, lit_height / 2);
    const std::vector<float> open = harness::read_texture(ssao->ao_map(), w * h, GL_RED, 1);
    std::vector<std::uint8_t> grey;
    for (const float o : open) {
        const auto g = static_cast<std::uint8_t>(std::lround(std::clamp(o, 0.0f, 1.0f) * 255.0f));
        grey.insert(grey.end(), {g, g, g, 255});
    }
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("ssao_lit_scene_seed_1", grey, w, h));

    // Where the cube stands on the ground the corner is shut in; the open
    // ground in front of the camera is not.
    const glm::mat4& vp = observer.view_projection_matrix;
    const auto at = [&](glm::vec3 world) {
        const glm::vec4 clip = vp * glm::vec4(world, 1.0f);
        const glm::vec2 uv = glm::vec2(clip) / clip.w * 0.5f + 0.5f;
        return open[std::size_t(uv.y * float(h)) * w + std::size_t(uv.x * float(w))];
    };
    const float foot = at(LitScene::cube_centre + glm::vec3(0.0f, -0.7f, 0.8f));
    const float ground = at(glm::vec3(0.0f, 0.0f, 6.0f));
    EXPECT_GT(ground, 0.95f);
    EXPECT_LT(foot, ground - 0.1f);
}

TEST_F(LitSceneAmbientGl, TheAmbientPassAloneUnderTheConvolvedBuiltInSky) {
    if (!server) GTEST_SKIP();
    const auto& sky = scene::skybox::built_in_skybox();
    ASSERT_TRUE(sky.cubemap().has_value());
    const cache::TextureRenderData* cube = textures.get(*server, manager, *sky.cubemap());
    ASSERT_NE(cube, nullptr);
    const kg::GpuTextureKind sky_kind = cube->gpu_texture->kind();
    const auto* kind = std::get_if<kg::texture_kind::Cube>(&sky_kind);
    ASSERT_NE(kind, nullptr);

    auto specular = EnvironmentMapSpecularConvolution::create(*server, kind->size);
    ASSERT_TRUE(specular.has_value()) << specular.error();
    auto irradiance = EnvironmentMapIrradianceConvolution::create(*server);
    ASSERT_TRUE(irradiance.has_value()) << irradiance.error();
    ASSERT_TRUE(specular->render(*server, cube->gpu_texture, *resources, *uniforms).has_value());
    ASSERT_TRUE(irradiance->render(*server, cube->gpu_texture, *resources, *uniforms).has_value());

    auto colour =
        server->create_2d_render_target("LitSceneHdr", kg::PixelKind::RGBA16F, lit_width, lit_height);
    ASSERT_TRUE(colour.has_value());
    auto target = server->create_frame_buffer(
        std::nullopt, {kg::Attachment{kg::AttachmentKind::Color, std::move(*colour), 0, std::nullopt}});
    ASSERT_TRUE(target.has_value());
    const kg::Viewport frame{{0, 0}, {std::int32_t(lit_width), std::int32_t(lit_height)}};

    // The sky box first, a cube about the camera that reaches no farther
    // than the far plane.
    const cache::ImmutableString primary("Primary"), properties_name("properties");
    const glm::mat4 sky_matrix = observer.view_projection_matrix *
                                 glm::translate(glm::mat4(1.0f), observer.observer_position) *
                                 glm::scale(glm::mat4(1.0f), glm::vec3(observer.z_far / 1.4142135f));
    const cache::PropertyGroup<1> sky_values(
        std::array{pass_inputs::value(cache::ImmutableString("worldViewProjection"), sky_matrix)});
    const cache::RenderMaterial<2> sky_material(std::array{
        pass_inputs::texture(cache::ImmutableString("cubemapTexture"), cube->gpu_texture, cube->gpu_sampler),
        pass_inputs::group(properties_name, sky_values)});
    const auto sky_drawn = resources->shaders.sky_box.run_pass(
        primary, *target, resources->cube, frame, sky_material, *uniforms, kg::element_range::Full{});
    ASSERT_TRUE(sky_drawn.has_value()) << sky_drawn.error();

    // Then the ambient pass as the deferred lighting runs it for a camera in
    // a scene of default rendering options with the sky as its environment:
    // no probes, no mirror, no sun.
    const scene::SceneRenderingOptions options;
    const auto linear = [](std::uint8_t c) {
        return std::clamp(std::pow(float(c) / 255.0f, 2.2f), 0.0f, 1.0f);
    };
    const kelvane_core::color::Color a = options.ambient_lighting_color;
    const glm::vec4 ambient(linear(a.r), linear(a.g), linear(a.b), float(a.a) / 255.0f);
    const glm::mat4 screen = make_viewport_matrix(lit_width, lit_height);
    const glm::mat4 inverse_view_projection = glm::inverse(observer.view_projection_matrix);
    const glm::vec3 zero(0.0f), up(0.0f, 1.0f, 0.0f);
    const bool on = true, off = false;
    const float none = 0.0f, capture_scale = 16.0f, reflection_shade = 0.35f;
    const std::vector<glm::mat4> cascades(3, glm::mat4(1.0f));
    const std::vector<float> cascade_distances(3, 0.0f);
    using cache::ImmutableString;
    const cache::PropertyGroup<27> values(std::array{
        pass_inputs::value(ImmutableString("worldViewProjection"), screen),
        pass_inputs::value(ImmutableString("ambientColor"), ambient),
        pass_inputs::value(ImmutableString("cameraPosition"), observer.observer_position),
        pass_inputs::value(ImmutableString("invViewProj"), inverse_view_projection),
        pass_inputs::value(ImmutableString("skyboxLighting"), on),
        pass_inputs::value(ImmutableString("environmentLightingBrightness"),
                           options.environment_lighting_brightness),
        pass_inputs::value(ImmutableString("probeBlend"), none),
        pass_inputs::value(ImmutableString("mirrored"), off),
        pass_inputs::value(ImmutableString("mirrorBlend"), none),
        pass_inputs::value(ImmutableString("mirrorCentre0"), zero),
        pass_inputs::value(ImmutableString("mirrorCentre1"), zero),
        pass_inputs::value(ImmutableString("captureDistanceScale"), capture_scale),
        pass_inputs::value(ImmutableString("probeBoxMin0"), zero),
        pass_inputs::value(ImmutableString("probeBoxMax0"), zero),
        pass_inputs::value(ImmutableString("probeBoxCenter0"), zero),
        pass_inputs::value(ImmutableString("probeParallaxEnabled0"), none),
        pass_inputs::value(ImmutableString("probeBoxMin1"), zero),
        pass_inputs::value(ImmutableString("probeBoxMax1"), zero),
        pass_inputs::value(ImmutableString("probeBoxCenter1"), zero),
        pass_inputs::value(ImmutableString("probeParallaxEnabled1"), none),
        pass_inputs::value(ImmutableString("sunShadows"), off),
        pass_inputs::value(ImmutableString("viewMatrix"), observer.view_matrix),
        pass_inputs::values(ImmutableString("lightViewProjMatrices"), std::span<const glm::mat4>(cascades)),
        pass_inputs::values(ImmutableString("cascadeDistances"), std::span<const float>(cascade_distances)),
        pass_inputs::value(ImmutableString("shadowBias"), none),
        pass_inputs::value(ImmutableString("sunDirection"), up),
        pass_inputs::value(ImmutableString("reflectionShade"), reflection_shade)});
    const kg::GpuTexture& prefiltered = specular->cube_map();
    const kg::GpuTexture& diffuse_light = irradiance->cube_map();
    const auto& r = *resources;
    const cache::RenderMaterial<17> material(std::array{
        pass_inputs::texture(ImmutableString("diffuseTexture"), gbuffer->diffuse_texture(),
                             r.nearest_clamp_sampler),
        pass_inputs::texture(ImmutableString("aoSampler"), ssao->ao_map(), r.linear_clamp_sampler),
        pass_inputs::texture(ImmutableString("bakedLightingTexture"), gbuffer->ambient_texture(),
                             r.nearest_clamp_sampler),
        pass_inputs::texture(ImmutableString("depthTexture"), gbuffer->depth_texture(),
                             r.nearest_clamp_sampler),
        pass_inputs::texture(ImmutableString("normalTexture"), gbuffer->normal_texture(),
                             r.linear_clamp_sampler),
        pass_inputs::texture(ImmutableString("materialTexture"), gbuffer->material_texture(),
                             r.linear_clamp_sampler),
        pass_inputs::texture(ImmutableString("prefilteredSpecularMap0"), prefiltered,
                             r.linear_mip_clamp_sampler),
        pass_inputs::texture(ImmutableString("irradianceMap0"), diffuse_light, r.linear_clamp_sampler),
        pass_inputs::texture(ImmutableString("brdfLUT"), r.brdf_lut, r.linear_clamp_sampler),
        pass_inputs::texture(ImmutableString("prefilteredSpecularMap1"), prefiltered,
                             r.linear_mip_clamp_sampler),
        pass_inputs::texture(ImmutableString("irradianceMap1"), diffuse_light, r.linear_clamp_sampler),
        pass_inputs::texture(ImmutableString("mirrorMap0"), r.environment_dummy, r.linear_mip_clamp_sampler),
        pass_inputs::texture(ImmutableString("mirrorMap1"), r.environment_dummy, r.linear_mip_clamp_sampler),
        pass_inputs::texture(ImmutableString("shadowCascade0"), r.white_dummy, r.nearest_clamp_sampler),
        pass_inputs::texture(ImmutableString("shadowCascade1"), r.white_dummy, r.nearest_clamp_sampler),
        pass_inputs::texture(ImmutableString("shadowCascade2"), r.white_dummy, r.nearest_clamp_sampler),
        pass_inputs::group(properties_name, values)});
    // The program the deferred lighting draws this case with: sky lighting, no
    // mirror, no sun.
    const auto& ambient_program = r.shaders.ambient_light_for(off, on, off, on);
    const auto ambient_drawn = ambient_program.run_pass(primary, *target, r.quad, frame, material, *uniforms,
                                                        kg::element_range::Full{});
    ASSERT_TRUE(ambient_drawn.has_value()) << ambient_drawn.error();

    const std::vector<glm::vec4> lit = read_half_floats(*target);
    ASSERT_EQ(lit.size(), std::size_t(lit_width) * lit_height);
    std::vector<std::uint8_t> picture;
    for (const glm::vec4& p : lit)
        picture.insert(picture.end(), {srgb_byte(p.r), srgb_byte(p.g), srgb_byte(p.b), 255});
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("ambient_lit_scene_built_in_sky", picture,
                                                              lit_width, lit_height));
}

}  // namespace
}  // namespace kelvane_impl::renderer
