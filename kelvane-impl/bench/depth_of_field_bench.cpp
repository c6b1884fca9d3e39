// Depth of field on a 1920 × 1080 frame, on a real GL context (a private
// Xvfb with Mesa): the same frame with every pixel nearer than the start
// (the gather is skipped everywhere, each pixel below half a pixel of blur)
// against every pixel far (the full 16-tap gather at half resolution). The
// ratio near / far in one run is the figure of interest (the goal is at
// most 0.6). Each iteration waits for the GPU (`finish`), so the figures
// are the passes' own time, not how fast they are queued. Read the figures
// from interleaved repetitions on a loaded machine
// (--benchmark_repetitions=5 --benchmark_enable_random_interleaving=true).

#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-graphics-gl/tests/support/scene.hpp"
#include "kelvane-impl/renderer/dof.hpp"

namespace depth_of_field_bench {

namespace kg = kelvane_graphics;
namespace glt = kelvane_graphics_gl::testing;
using namespace kelvane_impl::renderer;

constexpr std::size_t frame_width = 1920;
constexpr std::size_t frame_height = 1080;
constexpr float start = 5.0f;  // m

glm::mat4 projection() {
    return glm::perspective(glm::radians(60.0f), float(frame_width) / float(frame_height), 0.1f, 1000.0f);
}

// The depth the projection gives a point `d` metres ahead.
float depth_at(float d) {
    const float n = 0.1f, f = 1000.0f;
    return ((f + n) / (f - n) - 2.0f * f * n / ((f - n) * d)) * 0.5f + 0.5f;
}

struct Setup {
    std::shared_ptr<kelvane_graphics_gl::GlGraphicsServer> server;
    std::optional<RendererResources> resources;
    std::optional<kelvane_impl::renderer::cache::UniformBufferCache> uniforms;
    std::optional<DofFrameBuffers> buffers;
    kg::GpuFrameBuffer frame;
    kg::GpuTexture near_depth;
    kg::GpuTexture far_depth;

    static Setup* get(benchmark::State& state) {
        static std::unique_ptr<Setup> setup = [] {
            if (kelvane_graphics_gl::testing::ensure_display()) return std::unique_ptr<Setup>();
            auto made = kelvane_graphics_gl::GlGraphicsServer::create(glt::test_options());
            if (!made) return std::unique_ptr<Setup>();
            auto s = std::make_unique<Setup>();
            s->server = *made;
            auto resources = RendererResources::create(*s->server);
            auto buffers = DofFrameBuffers::create(*s->server, frame_width, frame_height);
            if (!resources || !buffers) return std::unique_ptr<Setup>();
            s->resources.emplace(std::move(*resources));
            s->uniforms.emplace(s->server);
            s->buffers.emplace(std::move(*buffers));
            // A checker card, so that the gather reads varied texels.
            std::vector<std::uint32_t> colours(frame_width * frame_height);
            for (std::size_t i = 0; i < colours.size(); ++i)
                colours[i] = ((i % frame_width) / 4 + (i / frame_width) / 4) % 2 ? 0xC0300C03u : 0xC00FF3FFu;
            const std::span<const std::uint8_t> colour_bytes(
                reinterpret_cast<const std::uint8_t*>(colours.data()), colours.size() * 4);
            auto frame_texture =
                glt::texture_2d(*s->server, kg::PixelKind::RGB10A2, frame_width, frame_height, colour_bytes);
            auto frame = s->server->create_frame_buffer(
                std::nullopt, {kg::Attachment{kg::AttachmentKind::Color, frame_texture, 0, std::nullopt}});
            if (!frame) return std::unique_ptr<Setup>();
            s->frame = *frame;
            const auto depth_texture = [&](float d) {
                const std::vector<float> depths(frame_width * frame_height, depth_at(d));
                return glt::texture_2d(
                    *s->server, kg::PixelKind::R32F, frame_width, frame_height,
                    {reinterpret_cast<const std::uint8_t*>(depths.data()), depths.size() * 4});
            };
            s->near_depth = depth_texture(2.0f);
            s->far_depth = depth_texture(300.0f);
            return s;
        }();
        if (!setup) state.SkipWithError("no display, or the post-effect buffers could not be made");
        return setup.get();
    }

    void blur(const kg::GpuTexture& depth) {
        auto drawn = dof::render(*server, dof::DofView{{{0, 0}, {1920, 1080}}, projection()}, {1.0f, start},
                                 *buffers, *resources, *uniforms, depth, frame);
        if (!drawn) std::abort();
        server->finish();
    }
};

void run(benchmark::State& state, bool near) {
    Setup* setup = Setup::get(state);
    if (setup == nullptr) return;
    const kg::GpuTexture& depth = near ? setup->near_depth : setup->far_depth;
    for (int i = 0; i < 3; ++i) setup->blur(depth);  // the driver compiles its draws on first use
    for (auto _ : state) setup->blur(depth);
}

void BM_DepthOfFieldAllNear(benchmark::State& state) {
    run(state, true);
}
void BM_DepthOfFieldAllFar(benchmark::State& state) {
    run(state, false);
}

BENCHMARK(BM_DepthOfFieldAllNear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DepthOfFieldAllFar)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace depth_of_field_bench
