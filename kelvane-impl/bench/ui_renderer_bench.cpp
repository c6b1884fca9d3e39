// The UI renderer's merging, on a real GL context (a private Xvfb with
// Mesa): 500 solid ui_rectangles in one run drawn as one merged draw, against
// the same list with one vertex shared between the first two commands,
// which cancels the merge and draws all 500 one by one. Each iteration
// renders the frame and waits for the GPU; the ratio of the two, in one run,
// is the figure of interest (the goal is at most 0.3).

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

#include "kelvane-graphics-gl/server.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-graphics-gl/tests/support/gl_fixture.hpp"
#include "kelvane-impl/renderer/ui_frame.hpp"
#include "kelvane-impl/tests/renderer/cache_support.hpp"
#include "kelvane-impl/tests/renderer/ui_support.hpp"

namespace {

namespace kr = kelvane_impl::renderer;
namespace glt = kelvane_graphics_gl::testing;
namespace kg = kelvane_graphics;

constexpr std::int32_t ui_width = 200;
constexpr std::int32_t ui_height = 100;
constexpr int ui_rectangles = 500;

struct UiScene {
    std::shared_ptr<kelvane_graphics_gl::GlGraphicsServer> server;
    std::optional<kr::RendererResources> resources;
    std::optional<kr::UiRenderer> ui;
    kg::GpuFrameBuffer target;
    std::optional<kr::cache::UniformBufferCache> uniforms;
    std::optional<kr::cache::UniformMemoryAllocator> allocator;
    kr::cache::TextureCache textures;
    kr::cache::ShaderCache shaders;
    kelvane_resource::ResourceManager manager = kr::cache::testing::quiet_manager();

    static UiScene* make(benchmark::State& state) {
        static std::unique_ptr<UiScene> scene = [] {
            if (kelvane_graphics_gl::testing::ensure_display()) return std::unique_ptr<UiScene>();
            auto made = kelvane_graphics_gl::GlGraphicsServer::create(glt::test_options());
            if (!made) return std::unique_ptr<UiScene>();
            auto s = std::make_unique<UiScene>();
            s->server = *made;
            auto resources = kr::RendererResources::create(*s->server);
            auto ui = kr::UiRenderer::create(*s->server);
            auto target =
                kr::make_ui_frame_buffer(glm::vec2(ui_width, ui_height), *s->server, kg::PixelKind::RGBA8);
            if (!resources || !ui || !target) return std::unique_ptr<UiScene>();
            s->resources.emplace(std::move(*resources));
            s->ui.emplace(std::move(*ui));
            s->target = *target;
            s->uniforms.emplace(s->server);
            s->allocator.emplace(
                kr::cache::UniformMemoryAllocator::for_capabilities(s->server->capabilities()));
            return s;
        }();
        if (!scene)
            state.SkipWithError("no display: Xvfb could not be started, or the renderer was not made");
        return scene.get();
    }

    // The frame's draw calls.
    std::size_t draw(benchmark::State& state, const kr::UiDrawList& list) {
        allocator->clear();
        uniforms->reset();
        auto drawn = ui->render(kr::UiRenderInput{
            *server, target, list, *resources, textures, *uniforms, shaders, *allocator, manager,
            kr::Viewport{{0, 0}, {ui_width, ui_height}}, glm::vec2(ui_width, ui_height)});
        if (!drawn) state.SkipWithError("the frame was not drawn");
        benchmark::DoNotOptimize(drawn);
        server->finish();
        return drawn ? drawn->draw_calls : 0;
    }
};

// 500 ui_rectangles of 4 × 4 units in rows of 50, each its own command.
kr::UiDrawList rows_of_rectangles() {
    kr::UiDrawList list;
    for (int i = 0; i < ui_rectangles; ++i) {
        const auto rect = kelvane_ui::make_rect(float(4 * (i % 50)), float(4 * (i / 50)), 4, 4);
        kr::ui_testing::add_rect(
            list, rect,
            {.brush = kelvane_ui::solid(std::uint8_t(i), 128, 255 - std::uint8_t(i), 255),
             .clip = kelvane_ui::make_rect(0, 0, ui_width, ui_height)});
    }
    return list;
}

void run_ui_frame(benchmark::State& state, const kr::UiDrawList& list) {
    UiScene* scene = UiScene::make(state);
    if (scene == nullptr) return;
    const std::size_t draws = scene->draw(state, list);  // shaders compiled, buffers made
    for (auto _ : state) scene->draw(state, list);
    state.counters["draws"] = double(draws);
}

void BM_UiOneMergedRun(benchmark::State& state) {
    run_ui_frame(state, rows_of_rectangles());
}

void BM_UiNothingMergedOneSharedVertex(benchmark::State& state) {
    kr::UiDrawList list = rows_of_rectangles();
    // The second rectangle's first corner becomes the first one's.
    list.triangles[2][0] = list.triangles[0][0];
    run_ui_frame(state, list);
}

BENCHMARK(BM_UiOneMergedRun);
BENCHMARK(BM_UiNothingMergedOneSharedVertex);

}  // namespace
