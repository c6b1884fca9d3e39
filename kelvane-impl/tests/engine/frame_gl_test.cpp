// Frames of the windowed engine on a real OpenGL window under Xvfb, driven
// by scripted events: the scaled frame drawn off screen at the render size
// and copied up, the CRT pass only above its threshold, and a window of no
// size that draws nothing yet serves a read-back of one pixel.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/engine/frame.hpp"
#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/tests/engine/engine_world.hpp"
#include "kelvane-impl/tests/engine/window_support.hpp"

namespace kelvane_impl::engine::tests {
namespace {

// Runs `before` on the renderer ahead of each scripted redraw and `after`
// once that frame is drawn (at the next event).
struct FrameHooks : Plugin {
    std::function<void(renderer::Renderer&, int)> before;
    std::function<void(renderer::Renderer&, InitializedGraphicsContext&, int)> after;
    int frames = 0;
    bool drawn = false;

    GameResult on_os_event(const OsEvent& event, PluginContext& context) override {
        renderer::Renderer* r = context.graphics_context.renderer();
        if (r == nullptr) return {};
        if (drawn) {
            drawn = false;
            if (after) after(*r, *context.graphics_context.initialized(), frames - 1);
        }
        const auto* w = std::get_if<os_event::Window>(&event.kind);
        if (w != nullptr && std::holds_alternative<os_event::RedrawRequested>(w->event)) {
            if (before) before(*r, frames);
            ++frames;
            drawn = true;
        }
        return {};
    }
};

class FrameOnGl : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = kelvane_graphics_gl::testing::ensure_display())
            GTEST_SKIP() << "no display: Xvfb could not be started (" << *missing << ")";
    }

    void run(std::uint32_t width, std::uint32_t height, int frames, std::unique_ptr<FrameHooks> hooks) {
        std::vector<OsEvent> script{resumed()};
        for (int i = 0; i < frames; ++i) {
            script.push_back(window(os_event::RedrawRequested{}));
            script.push_back(new_events());
        }
        script.push_back(window(os_event::CloseRequested{}));
        GraphicsContextParams params;
        params.window_attributes.width = width;
        params.window_attributes.height = height;
        params.window_attributes.visible = false;
        params.vsync_mode = kelvane_graphics_gl::VsyncMode::Off;
        Executor executor =
            Executor::from_params(std::make_unique<ScriptedEventLoop>(std::move(script)), params);
        executor.resource_hot_reload = false;
        executor.add_plugin(std::move(hooks));
        std::move(executor).run({"kelvane-impl"});
    }

    ScopedWorkingFolder folder;
};

TEST_F(FrameOnGl, AHalfScaleFrameIsDrawnOffScreenAtHalfTheSizeAndCopiedUp) {
    auto hooks = std::make_unique<FrameHooks>();
    std::vector<std::optional<glm::uvec2>> screens;
    hooks->before = [](renderer::Renderer& r, int frame) {
        r.render_scale = frame == 0 ? 1.0f : 0.5f;
        r.capture_requested = true;
    };
    hooks->after = [&](renderer::Renderer& r, InitializedGraphicsContext&, int) {
        screens.push_back(r.screen_buffer ? std::optional(r.screen_buffer->size) : std::nullopt);
        ASSERT_TRUE(r.captured_frame.has_value());
        EXPECT_EQ(r.captured_frame->width, 1280u) << "the read-back is of the window";
        EXPECT_EQ(r.captured_frame->height, 720u);
    };
    run(1280, 720, 3, std::move(hooks));
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_FALSE(screens[0].has_value()) << "at scale 1 the frame goes straight to the window";
    EXPECT_EQ(screens[1], glm::uvec2(640, 360));
    EXPECT_EQ(screens[2], glm::uvec2(640, 360));
}

TEST_F(FrameOnGl, TheCrtPassRunsOnlyAboveItsThreshold) {
    auto hooks = std::make_unique<FrameHooks>();
    std::vector<std::size_t> draws;
    std::vector<bool> off_screen;
    hooks->before = [](renderer::Renderer& r, int frame) {
        const float strengths[] = {0.0f, 0.001f, 0.0011f};
        r.crt.strength = strengths[frame];
    };
    hooks->after = [&](renderer::Renderer& r, InitializedGraphicsContext&, int) {
        draws.push_back(r.statistics.counters.geometry.draw_calls);
        off_screen.push_back(r.screen_buffer.has_value());
    };
    run(320, 180, 3, std::move(hooks));
    // Nothing else draws in an empty frame: the CRT pass is its one draw.
    EXPECT_EQ(draws, (std::vector<std::size_t>{0, 0, 1}));
    EXPECT_EQ(off_screen, (std::vector<bool>{false, false, true}));
}

TEST_F(FrameOnGl, TheRendererKeepsThePreviousFramesDrawTime) {
    // The game's hitch line reads this to split a slow frame into drawing and
    // everything else, so it must hold the time to just before the swap.
    auto hooks = std::make_unique<FrameHooks>();
    std::vector<std::pair<float, float>> times;
    hooks->after = [&](renderer::Renderer& r, InitializedGraphicsContext& context, int) {
        times.emplace_back(r.statistics.frame_time, context.frame_counters.pure_frame_time);
    };
    run(320, 180, 2, std::move(hooks));
    ASSERT_EQ(times.size(), 2u);
    for (const auto& [kept, pure] : times) {
        EXPECT_GT(kept, 0.0f);
        EXPECT_EQ(kept, pure);
    }
}

TEST_F(FrameOnGl, AWindowOfNoSizeDrawsNothingButServesAOnePixelReadBack) {
    auto hooks = std::make_unique<FrameHooks>();
    std::uint64_t counted = 0;
    hooks->before = [](renderer::Renderer& r, int) {
        r.frame_size = {0, 0};
        r.capture_requested = true;
        r.captured_frame.reset();
        // The counter starts again each second; on a loaded machine the
        // frames before this one may have taken that long.
        r.statistics.last_fps_time = std::chrono::steady_clock::now();
    };
    hooks->after = [&](renderer::Renderer& r, InitializedGraphicsContext& context, int) {
        ASSERT_TRUE(r.captured_frame.has_value());
        EXPECT_EQ(r.captured_frame->width, 1u);
        EXPECT_EQ(r.captured_frame->height, 1u);
        EXPECT_FALSE(r.last_frame_time.has_value()) << "nothing was drawn";
        EXPECT_FALSE(r.capture_requested);
        counted = context.frame_counters.frame_counter;
    };
    run(320, 180, 2, std::move(hooks));
    EXPECT_EQ(counted, 2u) << "undrawn frames still count";
}

}  // namespace
}  // namespace kelvane_impl::engine::tests
