// The pass runner's cost over a bare draw, on a real GL context (a private
// Xvfb with Mesa): run_pass<4> of the test shader against packing the same
// block by hand, writing it to a buffer and issuing the same draw through
// GpuFrameBuffer::draw. Both draw a 4 × 4 target; the ratio of the two, in
// one run, is the figure of interest (the goal is at most 1.25).
//
// Nearly all of either figure is Mesa's own work for the draw, and a loaded
// machine moves it by more than the runner costs: each path draws a warm-up
// batch first (the driver compiles its draw on first use), and the figures
// are read from interleaved repetitions (--benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true).

#include <benchmark/benchmark.h>

#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-graphics-gl/tests/support/scene.hpp"
#include "kelvane-impl/renderer/cache/texture.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"

namespace {

using namespace kelvane_impl::renderer::cache;
using namespace kelvane_impl::renderer::cache::testing;
namespace glt = kelvane_graphics_gl::testing;

struct Scene {
    std::shared_ptr<kelvane_graphics_gl::GlGraphicsServer> server;
    kg::GpuFrameBuffer target;
    kg::GpuGeometryBuffer quad;
    kg::GpuTexture texture;
    kg::GpuSampler sampler;
    std::optional<RenderPassContainer> container;

    static Scene* make(benchmark::State& state) {
        static std::unique_ptr<Scene> scene = [] {
            if (kelvane_graphics_gl::testing::ensure_display()) return std::unique_ptr<Scene>();
            auto made = kelvane_graphics_gl::GlGraphicsServer::create(glt::test_options());
            if (!made) return std::unique_ptr<Scene>();
            auto s = std::make_unique<Scene>();
            s->server = *made;
            s->target = glt::frame_buffer(*s->server, {kg::PixelKind::RGBA8}, std::nullopt);
            s->quad = glt::quad(*s->server, 0.0f);
            const std::vector<std::uint8_t> texels(16, 200);
            s->texture = glt::texture_2d(*s->server, kg::PixelKind::RGBA8, 2, 2, texels);
            s->sampler = glt::nearest_sampler(*s->server);
            auto compiled = RenderPassContainer::create(*s->server, test_definition());
            if (!compiled) return std::unique_ptr<Scene>();
            s->container.emplace(std::move(*compiled));
            return s;
        }();
        if (!scene)
            state.SkipWithError("no display: Xvfb could not be started, or the shader did not compile");
        return scene.get();
    }
};

// Draws a batch outside the timing, so that neither benchmark pays for the
// driver's first draw of the program.
template <class Draw>
void warm_up(Scene& scene, Draw draw) {
    for (int i = 0; i < 64; ++i) draw();
    scene.server->finish();
}

const kelvane_core::color::Color color{128, 255, 64, 255};
const bool on = true;
const std::vector<glm::vec3> ws = {glm::vec3(0.1f), glm::vec3(0.2f), glm::vec3(0.3f)};

void BM_RunPass4(benchmark::State& state) {
    Scene* scene = Scene::make(state);
    if (scene == nullptr) return;
    UniformBufferCache uniforms(scene->server);
    const PropertyGroup<3> group(
        std::array{NamedValue<MaterialPropertyRef>{ImmutableString("color"), {&color}},
                   NamedValue<MaterialPropertyRef>{ImmutableString("on"), {&on}},
                   NamedValue<MaterialPropertyRef>{ImmutableString("ws"), {std::span<const glm::vec3>(ws)}}});
    const auto diffuse = GpuResourceBinding::texture(scene->texture, scene->sampler);
    const RenderMaterial<4> material(std::array{
        NamedValue<GpuResourceBinding>{ImmutableString("diffuseTexture"), diffuse},
        NamedValue<GpuResourceBinding>{ImmutableString("properties"),
                                       GpuResourceBinding::property_group(group)},
        NamedValue<GpuResourceBinding>{ImmutableString("normalTexture"), diffuse},
        NamedValue<GpuResourceBinding>{ImmutableString("extra"), GpuResourceBinding::property_group(group)}});
    const ImmutableString primary("Primary");
    const auto draw = [&] {
        uniforms.reset();
        return scene->container->run_pass(primary, scene->target, scene->quad, glt::view4, material, uniforms,
                                          kg::element_range::Full{});
    };
    warm_up(*scene, draw);
    std::size_t n = 0;
    for (auto _ : state) {
        auto drawn = draw();
        benchmark::DoNotOptimize(drawn);
        if (++n % 256 == 0) scene->server->finish();
    }
    scene->server->finish();
}
BENCHMARK(BM_RunPass4);

void BM_DirectDraw(benchmark::State& state) {
    Scene* scene = Scene::make(state);
    if (scene == nullptr) return;
    const auto program = scene->container->get(ImmutableString("Primary"));
    auto buffer = *scene->server->create_buffer(
        kg::GpuBufferDescriptor{"Direct", 80, kg::BufferKind::Uniform, kg::BufferUsage::StreamCopy});
    const auto draw = [&] {
        StagingBuffer staging;
        staging.push(color).push(on).push_slice_with_max_size(std::span<const glm::vec3>(ws), 3);
        const StagedBlock block = staging.finish();
        (void)buffer->write_data(block.bytes());
        const kg::ResourceBinding bindings[] = {
            kg::resource_binding::Texture{scene->texture, scene->sampler, 0},
            kg::resource_binding::Buffer{buffer, 0, std::nullopt}};
        const kg::ResourceBindGroup groups[] = {bindings};
        return scene->target->draw(scene->quad, glt::view4, program->get().program,
                                   program->get().draw_parameters, groups, kg::element_range::Full{});
    };
    warm_up(*scene, draw);
    std::size_t n = 0;
    for (auto _ : state) {
        auto drawn = draw();
        benchmark::DoNotOptimize(drawn);
        if (++n % 256 == 0) scene->server->finish();
    }
    scene->server->finish();
}
BENCHMARK(BM_DirectDraw);

}  // namespace
