// The ambient pass over a 1280 × 720 geometry buffer on a real GL context
// (a private Xvfb with Mesa), drawing each surface's reflection from the
// ambient colour (`mirrored` and `skyboxLighting` off) against reading it
// from the two mirror captures (256-texel cubes, three lobes each). The goal
// is that the first costs at most 0.7 of the second in the same run: the
// pass reads only the reflection it uses. Each case draws with the program
// the deferred lighting picks for it (`ambient_light_for`), the sun's shadow
// off in both.
//
// Each iteration draws once and waits for the GPU (finish), so the figure is
// the pass's own time. Read the two from interleaved repetitions
// (--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true);
// a loaded machine moves both.

#include <benchmark/benchmark.h>

#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/renderer/gbuffer.hpp"
#include "kelvane-impl/renderer/pass_inputs.hpp"
#include "kelvane-impl/renderer/resources.hpp"

namespace ambient_pass_bench {

namespace kg = kelvane_graphics;
namespace glt = kelvane_graphics_gl::testing;
namespace kr = kelvane_impl::renderer;
namespace in = kelvane_impl::renderer::pass_inputs;
using kelvane_impl::renderer::cache::ImmutableString;

constexpr std::uint32_t ambient_frame_width = 1280;
constexpr std::uint32_t ambient_frame_height = 720;

struct AmbientScene {
    std::shared_ptr<kelvane_graphics_gl::GlGraphicsServer> server;
    std::optional<kr::RendererResources> resources;
    std::optional<kr::GBuffer> gbuffer;
    std::optional<kr::cache::UniformBufferCache> uniforms;
    kg::GpuFrameBuffer target;
    kg::GpuTexture mirror;

    static AmbientScene* make(benchmark::State& state) {
        static std::unique_ptr<AmbientScene> scene = [] {
            if (kelvane_graphics_gl::testing::ensure_display()) return std::unique_ptr<AmbientScene>();
            auto made = kelvane_graphics_gl::GlGraphicsServer::create(glt::test_options());
            if (!made) return std::unique_ptr<AmbientScene>();
            auto s = std::make_unique<AmbientScene>();
            s->server = *made;
            auto resources = kr::RendererResources::create(*s->server);
            auto gbuffer = kr::GBuffer::create(*s->server, ambient_frame_width, ambient_frame_height);
            auto colour = s->server->create_2d_render_target("AmbientTarget", kg::PixelKind::RGBA16F,
                                                             ambient_frame_width, ambient_frame_height);
            if (!resources || !gbuffer || !colour) return std::unique_ptr<AmbientScene>();
            s->resources.emplace(std::move(*resources));
            s->gbuffer.emplace(std::move(*gbuffer));
            s->uniforms.emplace(s->server);
            auto target = s->server->create_frame_buffer(
                std::nullopt,
                {kg::Attachment{kg::AttachmentKind::Color, std::move(*colour), 0, std::nullopt}});
            kg::GpuTextureDescriptor cube;
            cube.name = "MirrorCapture";
            cube.kind = kg::texture_kind::Cube{256};
            cube.pixel_kind = kg::PixelKind::RGBA8;
            cube.mip_count = 9;
            cube.max_level = 8;
            auto mirror = s->server->create_texture(cube);
            if (!target || !mirror) return std::unique_ptr<AmbientScene>();
            s->target = *target;
            s->mirror = *mirror;
            return s;
        }();
        if (!scene) state.SkipWithError("no display: Xvfb could not be started, or the set-up failed");
        return scene.get();
    }
};

// Every channel of every pixel cleared to one colour: a metallic-ish, open
// surface taking the pass's reflection, its roughness the green byte.
// Smooth surfaces read the captures' sharp levels, rough ones their small
// blurred levels, which a cache holds whole.
void BM_AmbientPass(benchmark::State& state, bool mirrored, std::uint8_t roughness) {
    AmbientScene* scene = AmbientScene::make(state);
    if (scene == nullptr) return;
    scene->gbuffer->gbuffer_frame->clear(
        kg::Viewport{{0, 0}, {int(ambient_frame_width), int(ambient_frame_height)}},
        kelvane_core::color::Color{200, roughness, 220, 255}, 0.5f, 0);
    const kr::RendererResources& r = *scene->resources;
    const kr::GBuffer& g = *scene->gbuffer;
    const glm::mat4 screen = kr::make_viewport_matrix(ambient_frame_width, ambient_frame_height);
    const glm::mat4 identity(1.0f);
    const glm::vec4 ambient(0.3f, 0.3f, 0.35f, 1.0f);
    const glm::vec3 camera(0.0f, 2.0f, 5.0f), zero(0.0f), box_max(10.0f);
    const float brightness = 1.0f, blend = 0.3f, scale = 1.0f, shade = 0.5f, off_f = 0.0f;
    const bool skybox = false, shadows = false;
    const std::vector<glm::mat4> matrices(3, identity);
    const std::vector<float> distances{10.0f, 20.0f, 40.0f};
    const ImmutableString n[] = {ImmutableString("worldViewProjection"),
                                 ImmutableString("ambientColor"),
                                 ImmutableString("cameraPosition"),
                                 ImmutableString("invViewProj"),
                                 ImmutableString("skyboxLighting"),
                                 ImmutableString("environmentLightingBrightness"),
                                 ImmutableString("probeBlend"),
                                 ImmutableString("mirrored"),
                                 ImmutableString("mirrorBlend"),
                                 ImmutableString("mirrorCentre0"),
                                 ImmutableString("mirrorCentre1"),
                                 ImmutableString("captureDistanceScale"),
                                 ImmutableString("probeBoxMin0"),
                                 ImmutableString("probeBoxMax0"),
                                 ImmutableString("probeBoxCenter0"),
                                 ImmutableString("probeParallaxEnabled0"),
                                 ImmutableString("probeBoxMin1"),
                                 ImmutableString("probeBoxMax1"),
                                 ImmutableString("probeBoxCenter1"),
                                 ImmutableString("probeParallaxEnabled1"),
                                 ImmutableString("sunShadows"),
                                 ImmutableString("viewMatrix"),
                                 ImmutableString("lightViewProjMatrices"),
                                 ImmutableString("cascadeDistances"),
                                 ImmutableString("shadowBias"),
                                 ImmutableString("sunDirection"),
                                 ImmutableString("reflectionShade")};
    const kr::cache::PropertyGroup<27> properties(
        std::array{in::value(n[0], screen),
                   in::value(n[1], ambient),
                   in::value(n[2], camera),
                   in::value(n[3], identity),
                   in::value(n[4], skybox),
                   in::value(n[5], brightness),
                   in::value(n[6], blend),
                   in::value(n[7], mirrored),
                   in::value(n[8], blend),
                   in::value(n[9], zero),
                   in::value(n[10], camera),
                   in::value(n[11], scale),
                   in::value(n[12], zero),
                   in::value(n[13], box_max),
                   in::value(n[14], zero),
                   in::value(n[15], off_f),
                   in::value(n[16], zero),
                   in::value(n[17], box_max),
                   in::value(n[18], zero),
                   in::value(n[19], off_f),
                   in::value(n[20], shadows),
                   in::value(n[21], identity),
                   in::values(n[22], std::span<const glm::mat4>(matrices)),
                   in::values(n[23], std::span<const float>(distances)),
                   in::value(n[24], off_f),
                   in::value(n[25], camera),
                   in::value(n[26], shade)});
    const auto& clamp = r.linear_clamp_sampler;
    const kr::cache::RenderMaterial<17> material(
        std::array{in::texture(ImmutableString("diffuseTexture"), g.diffuse_texture(), clamp),
                   in::texture(ImmutableString("aoSampler"), r.white_dummy, clamp),
                   in::texture(ImmutableString("bakedLightingTexture"), g.ambient_texture(), clamp),
                   in::texture(ImmutableString("depthTexture"), g.depth_texture(), r.nearest_clamp_sampler),
                   in::texture(ImmutableString("normalTexture"), g.normal_texture(), clamp),
                   in::texture(ImmutableString("materialTexture"), g.material_texture(), clamp),
                   in::texture(ImmutableString("prefilteredSpecularMap0"), r.environment_dummy, clamp),
                   in::texture(ImmutableString("irradianceMap0"), r.environment_dummy, clamp),
                   in::texture(ImmutableString("brdfLUT"), r.brdf_lut, clamp),
                   in::texture(ImmutableString("prefilteredSpecularMap1"), r.environment_dummy, clamp),
                   in::texture(ImmutableString("irradianceMap1"), r.environment_dummy, clamp),
                   in::texture(ImmutableString("mirrorMap0"), scene->mirror, r.linear_mip_clamp_sampler),
                   in::texture(ImmutableString("mirrorMap1"), scene->mirror, r.linear_mip_clamp_sampler),
                   in::texture(ImmutableString("shadowCascade0"), r.white_dummy, clamp),
                   in::texture(ImmutableString("shadowCascade1"), r.white_dummy, clamp),
                   in::texture(ImmutableString("shadowCascade2"), r.white_dummy, clamp),
                   in::group(ImmutableString("properties"), properties)});
    const kg::Viewport viewport{{0, 0}, {int(ambient_frame_width), int(ambient_frame_height)}};
    const ImmutableString pass("Primary");
    // The program the deferred lighting draws this case with.
    const auto& program = r.shaders.ambient_light_for(mirrored, skybox, shadows, false);
    const auto draw = [&] {
        auto drawn = program.run_pass(pass, scene->target, r.quad, viewport, material, *scene->uniforms,
                                      kg::element_range::Full{});
        if (!drawn) state.SkipWithError("the ambient pass did not draw");
        scene->server->finish();
    };
    draw();  // the driver compiles its draw on first use
    for (auto _ : state) draw();
}

BENCHMARK_CAPTURE(BM_AmbientPass, rough_without_reflections, false, 150)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AmbientPass, rough_mirror_captures, true, 150)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AmbientPass, smooth_without_reflections, false, 25)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AmbientPass, smooth_mirror_captures, true, 25)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace ambient_pass_bench
