// The deferred lighting of one view on a real GL context (a private Xvfb
// with Mesa), at 640 × 360 over a ground and a few cubes, each iteration
// one `DeferredLightRenderer::render` and `finish`:
// - BM_Lights/8 draws eight point lights in view; BM_Lights/64 the same
//   eight and 56 more behind the camera or off to its sides. Goal: 64 cost
//   at most 1.3× the eight alone (off-screen lights cost only their tests).
// - BM_SmallLight draws one point light whose sphere covers about 5 % of
//   the frame; BM_SmallLightNoScissor the same through a frame buffer that
//   drops every draw's scissor box; BM_Lights/0 the same frame with no
//   light, the baseline both share. Goal: (small − none) at most 0.3 ×
//   (no scissor − none).
// Ambient occlusion is off and no light casts a shadow, so the light passes
// are what differs.
// - BM_SunPass and BM_AmbientPassOverSky draw the sun's pass (without
//   shadows) and the ambient pass (probes, no mirror) over the same view as
//   they used to be drawn, /0: every pixel of the frame shaded, the sun by
//   its general program that runs the cascades' code for nothing, against
//   /1: the sun by its program without shadows, both on the far plane so
//   that the sky's pixels fail the depth test and are not shaded. Read the
//   ratio in one run.

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/renderer/decal_pass.hpp"
#include "kelvane-impl/renderer/light_reach.hpp"
#include "kelvane-impl/renderer/lit_stage.hpp"
#include "kelvane-impl/renderer/pass_inputs.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/renderer/scene_frame_support.hpp"
#include "kelvane-impl/tests/support/forwarding_frame_buffer.hpp"

namespace {

namespace kr = kelvane_impl::renderer;
namespace kg = kelvane_graphics;
namespace glt = kelvane_graphics_gl::testing;
using kelvane_core::color::Color;

constexpr glm::uvec2 lit_frame{640, 360};

// A frame buffer in front of the HDR frame that draws everything given to
// it without its scissor box.
class UnscissoredTarget final : public kelvane_impl::testing::ForwardingFrameBuffer {
public:
    using ForwardingFrameBuffer::ForwardingFrameBuffer;

    std::expected<kg::DrawCallStatistics, kg::FrameworkError> draw(
        const kg::GpuGeometryBuffer& geometry, kg::Viewport viewport, const kg::GpuProgram& program,
        const kg::DrawParameters& parameters, std::span<const kg::ResourceBindGroup> groups,
        kg::ElementRange range) override {
        kg::DrawParameters whole = parameters;
        whole.scissor_box.reset();
        return inner_->draw(geometry, viewport, program, whole, groups, range);
    }
    std::expected<kg::DrawCallStatistics, kg::FrameworkError> draw_instances(
        std::size_t count, const kg::GpuGeometryBuffer& geometry, kg::Viewport viewport,
        const kg::GpuProgram& program, const kg::DrawParameters& parameters,
        std::span<const kg::ResourceBindGroup> groups, kg::ElementRange range) override {
        kg::DrawParameters whole = parameters;
        whole.scissor_box.reset();
        return inner_->draw_instances(count, geometry, viewport, program, whole, groups, range);
    }
};

kr::bundle::LightSource point_light(glm::vec3 at, float radius) {
    kr::bundle::LightSource light;
    light.kind = kr::bundle::light_source_kind::Point{radius, 0.0f};
    light.global_transform = glm::translate(glm::mat4(1.0f), at);
    light.position = at;
    light.up_vector = {0, 1, 0};
    light.side_vector = {1, 0, 0};
    light.look_vector = {0, 0, 1};
    light.color = Color{255, 220, 180, 255};
    light.intensity = 2.0f;
    return light;
}

struct LitBench {
    std::shared_ptr<kelvane_graphics_gl::GlGraphicsServer> gl;
    kelvane_resource::ResourceManager manager = kr::cache::testing::quiet_manager();
    std::optional<kr::Renderer> renderer;
    kelvane_impl::scene::Scene scene = kr::testing::three_cubes();
    std::optional<kr::Observer> observer;

    static LitBench* get(benchmark::State& state) {
        static std::unique_ptr<LitBench> bench = [] {
            if (glt::ensure_display()) return std::unique_ptr<LitBench>();
            auto made = kelvane_graphics_gl::GlGraphicsServer::create(glt::test_options());
            if (!made) return std::unique_ptr<LitBench>();
            auto b = std::make_unique<LitBench>();
            b->gl = *made;
            auto renderer = kr::Renderer::create(b->gl, lit_frame, b->manager);
            if (!renderer) return std::unique_ptr<LitBench>();
            b->renderer.emplace(std::move(*renderer));
            b->renderer->back_buffer = kr::testing::screen(*b->gl, lit_frame);
            kr::QualitySettings quality;
            quality.use_ssao = false;
            if (!b->renderer->set_quality_settings(quality)) return std::unique_ptr<LitBench>();
            (void)kr::testing::add_camera(b->scene, {0, 4, 9}, {0, 0.5f, 0});
            // One frame makes the view's buffers and fills its geometry buffer.
            if (!kr::testing::draw_frame(*b->renderer, {0, 1}, b->scene, b->manager))
                return std::unique_ptr<LitBench>();
            const auto views = kr::collect_observers(b->scene.graph, glm::vec2(lit_frame), 0.0f);
            if (views.cameras.empty()) return std::unique_ptr<LitBench>();
            b->observer = views.cameras[0];
            return b;
        }();
        if (!bench) state.SkipWithError("no display, or the renderer could not be made");
        return bench.get();
    }

    // Lights the view's geometry buffer with `lights` once per iteration.
    void run(benchmark::State& state, std::vector<kr::bundle::LightSource> lights, bool scissor = true) {
        kr::Renderer& r = *renderer;
        kr::RenderDataContainer& view = r.scene_data.at({0, 1}).own_container;
        kr::DeferredLightRenderer* lighting = kr::deferred_light_renderer_of(*r.stages.lighting);
        if (lighting == nullptr) return state.SkipWithError("the renderer is not lit");
        kr::bundle::RenderDataBundleStorage storage(observer->observer_info);
        storage.light_sources = std::move(lights);
        const kg::GpuFrameBuffer frame = view.hdr_scene_frame;
        if (!scissor) view.hdr_scene_frame = std::make_shared<UnscissoredTarget>(frame);
        const kr::DeferredLightingContext context{*r.server,
                                                  scene,
                                                  *observer,
                                                  view,
                                                  storage,
                                                  r.quality_settings,
                                                  r.texture_cache,
                                                  r.geometry_cache,
                                                  r.shader_cache,
                                                  r.uniform_buffer_cache,
                                                  r.uniform_memory_allocator,
                                                  r.dynamic_surface_cache,
                                                  nullptr,
                                                  *r.resources,
                                                  manager,
                                                  0.0f,
                                                  Color::opaque(60, 60, 60),
                                                  kelvane_impl::scene::EnvironmentLightingSource::SkyBox};
        std::uint64_t lit = 0;
        for (auto _ : state) {
            auto drawn = lighting->render(context);
            if (!drawn) {
                view.hdr_scene_frame = frame;
                return state.SkipWithError("the lighting failed");
            }
            lit = drawn->lighting.point_lights;
            r.server->finish();
        }
        view.hdr_scene_frame = frame;
        state.counters["point_lights_drawn"] = double(lit);
        // The share of the frame the lights' scissor rectangles cover.
        double covered = 0.0;
        for (const kr::bundle::LightSource& light : storage.light_sources) {
            const auto shape = kr::light_shape(light, r.quality_settings);
            const auto reach = shape ? kr::light_reach(*shape, light.position,
                                                       observer->observer_info.view_projection_matrix,
                                                       observer->observer_info.observer_position,
                                                       std::int32_t(lit_frame.x), std::int32_t(lit_frame.y))
                                     : std::nullopt;
            if (!reach) continue;
            covered += reach->rectangle ? double(reach->rectangle->width) * double(reach->rectangle->height) /
                                              (double(lit_frame.x) * double(lit_frame.y))
                                        : 1.0;
        }
        state.counters["frame_share_scissored"] = covered;
    }
};

// Eight in front of the camera, then the rest behind it and far to its
// sides, where no frustum reaches.
std::vector<kr::bundle::LightSource> lights(int count) {
    std::vector<kr::bundle::LightSource> out;
    for (int i = 0; i < count; ++i) {
        if (i < 8)
            out.push_back(point_light({-3.5f + float(i), 1.5f, float(i % 2)}, 2.5f));
        else
            out.push_back(
                point_light({float(i % 8) * 4.0f - 14.0f, 1.5f, 20.0f + float(i / 8) * 3.0f}, 2.5f));
    }
    return out;
}

void BM_Lights(benchmark::State& state) {
    LitBench* bench = LitBench::get(state);
    if (bench == nullptr) return;
    bench->run(state, lights(int(state.range(0))));
}
BENCHMARK(BM_Lights)->Arg(0)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

// A sphere of 1.2 m at 8.5 m from the eye: about 5 % of the frame.
std::vector<kr::bundle::LightSource> small_light() {
    return {point_light({1.0f, 0.6f, 1.0f}, 1.2f)};
}

void BM_SmallLight(benchmark::State& state) {
    LitBench* bench = LitBench::get(state);
    if (bench == nullptr) return;
    bench->run(state, small_light());
}
BENCHMARK(BM_SmallLight)->Unit(benchmark::kMillisecond);

void BM_SmallLightNoScissor(benchmark::State& state) {
    LitBench* bench = LitBench::get(state);
    if (bench == nullptr) return;
    bench->run(state, small_light(), false);
}
BENCHMARK(BM_SmallLightNoScissor)->Unit(benchmark::kMillisecond);

// The full-screen passes as drawn before the sky was left out: the same
// program state without its depth test.
std::optional<kg::DrawParameters> whole_frame(const kr::cache::RenderPassContainer& shader) {
    auto pass = shader.get(kr::cache::ImmutableString("Primary"));
    if (!pass) return std::nullopt;
    kg::DrawParameters parameters = pass->get().draw_parameters;
    parameters.depth_test.reset();
    return parameters;
}

void BM_SunPass(benchmark::State& state) {
    LitBench* bench = LitBench::get(state);
    if (bench == nullptr) return;
    namespace in = kr::pass_inputs;
    using kr::cache::ImmutableString;
    kr::Renderer& r = *bench->renderer;
    const kr::RenderDataContainer& view = r.scene_data.at({0, 1}).own_container;
    const kr::GBuffer& gbuffer = view.gbuffer;
    const kr::ObserverInfo& eye = bench->observer->observer_info;
    const bool culled = state.range(0) == 1;
    const glm::mat4 full_screen = kr::make_viewport_matrix(gbuffer.width, gbuffer.height);
    const glm::mat4 inverse_view_projection = kr::inverse_or_zero(eye.view_projection_matrix);
    const std::array<glm::mat4, 3> cascades{glm::mat4(1.0f), glm::mat4(1.0f), glm::mat4(1.0f)};
    const std::array<float, 3> distances{30.0f, 90.0f, 250.0f};
    const std::array<float, 3> texels{0.05f, 0.1f, 0.3f};
    const glm::vec4 colour(1.0f, 0.95f, 0.85f, 1.0f);
    const glm::vec3 direction = glm::normalize(glm::vec3(0.4f, 0.8f, 0.3f));
    const kr::cache::PropertyGroup<14> properties(std::array{
        in::value(ImmutableString("worldViewProjection"), full_screen),
        in::value(ImmutableString("viewMatrix"), eye.view_matrix),
        in::value(ImmutableString("invViewProj"), inverse_view_projection),
        in::values(ImmutableString("lightViewProjMatrices"), std::span<const glm::mat4>(cascades)),
        in::value(ImmutableString("lightColor"), colour),
        in::value(ImmutableString("lightDirection"), direction),
        in::value(ImmutableString("cameraPosition"), eye.observer_position),
        in::value(ImmutableString("lightIntensity"), 1.5f),
        in::value(ImmutableString("shadowsEnabled"), false),
        in::value(ImmutableString("shadowBias"), 0.001f),
        in::value(ImmutableString("softShadows"), false),
        in::values(ImmutableString("cascadeDistances"), std::span<const float>(distances)),
        in::value(ImmutableString("penumbraRadius"), 0.1f),
        in::values(ImmutableString("cascadeTexelSizes"), std::span<const float>(texels)),
    });
    const kg::GpuSampler& nearest = r.resources->nearest_clamp_sampler;
    const kg::GpuTexture& white = r.resources->white_dummy;
    const kr::cache::RenderMaterial<8> material(std::array{
        in::texture(ImmutableString("depthTexture"), gbuffer.depth_texture(), nearest),
        in::texture(ImmutableString("colorTexture"), gbuffer.diffuse_texture(), nearest),
        in::texture(ImmutableString("normalTexture"), gbuffer.normal_texture(), nearest),
        in::texture(ImmutableString("materialTexture"), gbuffer.material_texture(), nearest),
        in::texture(ImmutableString("shadowCascade0"), white, nearest),
        in::texture(ImmutableString("shadowCascade1"), white, nearest),
        in::texture(ImmutableString("shadowCascade2"), white, nearest),
        in::group(ImmutableString("properties"), properties),
    });
    const kr::cache::RenderPassContainer& program =
        culled ? r.resources->shaders.directional_light_for(false, false)
               : r.resources->shaders.directional_light;
    const std::optional<kg::DrawParameters> before = whole_frame(program);
    if (!before) return state.SkipWithError("the sun's shader has no primary pass");
    const kg::Viewport frame{{0, 0}, {std::int32_t(gbuffer.width), std::int32_t(gbuffer.height)}};
    for (auto _ : state) {
        auto drawn = program.run_pass(ImmutableString("Primary"), view.hdr_scene_frame, r.resources->quad,
                                      frame, material, r.uniform_buffer_cache, kg::element_range::Full{},
                                      culled ? nullptr : &*before);
        if (!drawn) return state.SkipWithError("the sun's pass failed");
        r.server->finish();
    }
}
BENCHMARK(BM_SunPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_AmbientPassOverSky(benchmark::State& state) {
    LitBench* bench = LitBench::get(state);
    if (bench == nullptr) return;
    namespace in = kr::pass_inputs;
    using kr::cache::ImmutableString;
    kr::Renderer& r = *bench->renderer;
    const kr::RenderDataContainer& view = r.scene_data.at({0, 1}).own_container;
    const kr::GBuffer& gbuffer = view.gbuffer;
    const kr::ObserverInfo& eye = bench->observer->observer_info;
    const bool culled = state.range(0) == 1;
    const glm::mat4 full_screen = kr::make_viewport_matrix(gbuffer.width, gbuffer.height);
    const glm::mat4 inverse_view_projection = kr::inverse_or_zero(eye.view_projection_matrix);
    const glm::vec4 ambient(0.2f, 0.2f, 0.2f, 1.0f);
    const kr::cache::PropertyGroup<5> properties(std::array{
        in::value(ImmutableString("worldViewProjection"), full_screen),
        in::value(ImmutableString("ambientColor"), ambient),
        in::value(ImmutableString("cameraPosition"), eye.observer_position),
        in::value(ImmutableString("invViewProj"), inverse_view_projection),
        in::value(ImmutableString("environmentLightingBrightness"), 1.0f),
    });
    const kg::GpuSampler& nearest = r.resources->nearest_clamp_sampler;
    const kg::GpuSampler& mip = r.resources->linear_mip_clamp_sampler;
    const kg::GpuTexture& white = r.resources->white_dummy;
    const kg::GpuTexture& cube = r.resources->environment_dummy;
    const kr::cache::RenderMaterial<17> material(std::array{
        in::texture(ImmutableString("diffuseTexture"), gbuffer.diffuse_texture(), nearest),
        in::texture(ImmutableString("aoSampler"), white, nearest),
        in::texture(ImmutableString("bakedLightingTexture"), gbuffer.ambient_texture(), nearest),
        in::texture(ImmutableString("depthTexture"), gbuffer.depth_texture(), nearest),
        in::texture(ImmutableString("normalTexture"), gbuffer.normal_texture(), nearest),
        in::texture(ImmutableString("materialTexture"), gbuffer.material_texture(), nearest),
        in::texture(ImmutableString("prefilteredSpecularMap0"), cube, mip),
        in::texture(ImmutableString("irradianceMap0"), cube, mip),
        in::texture(ImmutableString("brdfLUT"), r.resources->brdf_lut, nearest),
        in::texture(ImmutableString("prefilteredSpecularMap1"), cube, mip),
        in::texture(ImmutableString("irradianceMap1"), cube, mip),
        in::texture(ImmutableString("mirrorMap0"), cube, mip),
        in::texture(ImmutableString("mirrorMap1"), cube, mip),
        in::texture(ImmutableString("shadowCascade0"), white, nearest),
        in::texture(ImmutableString("shadowCascade1"), white, nearest),
        in::texture(ImmutableString("shadowCascade2"), white, nearest),
        in::group(ImmutableString("properties"), properties),
    });
    const kr::cache::RenderPassContainer& program =
        r.resources->shaders.ambient_light_for(false, true, false, false);
    const std::optional<kg::DrawParameters> before = whole_frame(program);
    if (!before) return state.SkipWithError("the ambient shader has no primary pass");
    const kg::Viewport frame{{0, 0}, {std::int32_t(gbuffer.width), std::int32_t(gbuffer.height)}};
    for (auto _ : state) {
        auto drawn = program.run_pass(ImmutableString("Primary"), view.hdr_scene_frame, r.resources->quad,
                                      frame, material, r.uniform_buffer_cache, kg::element_range::Full{},
                                      culled ? nullptr : &*before);
        if (!drawn) return state.SkipWithError("the ambient pass failed");
        r.server->finish();
    }
}
BENCHMARK(BM_AmbientPassOverSky)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
