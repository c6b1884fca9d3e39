// The client in the engine's own loop under the test display: `init` makes
// the one scene and its camera, the graphics context marks the graphics
// ready, and a background window is shown once it can be drawn into.
#include <gtest/gtest.h>

#include <unistd.h>

#include "client/app/game.hpp"
#include "client/tests/app/support/in_engine.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"

namespace client::app {
namespace {

namespace engine = kelvane_impl::engine;

struct Seen {
    bool scene = false;
    kelvane_core::color::Color ambient;
    std::optional<kelvane_impl::scene::camera::PerspectiveProjection> projection;
    bool graphics_ready = false;
    std::optional<bool> window_visible;
    std::uint64_t updates = 0;
};

// Runs after the client in the plug-in list and looks at what it made,
// then ends the run a few drawn frames in; every run ends by its frame count
// or its step count.
class Probe final : public engine::Plugin {
public:
    Probe(const Game& game, Seen& seen) : game_(game), seen_(seen) {}

    engine::GameResult update(engine::PluginContext& context) override {
        if (++seen_.updates > 2000) context.loop_controller.exit();
        return {};
    }

    engine::GameResult before_rendering(engine::PluginContext& context) override {
        if (++frames_ < 3) return {};
        if (game_.scene && context.scenes.is_valid_handle(*game_.scene)) {
            const kelvane_impl::scene::Scene& scene = context.scenes[*game_.scene];
            seen_.scene = true;
            seen_.ambient = scene.rendering_options.get().ambient_lighting_color;
            if (const auto* node = scene.graph.try_get(game_.cameras.camera))
                if (const auto* camera = node->cast<kelvane_impl::scene::camera::Camera>())
                    if (const auto* perspective =
                            std::get_if<kelvane_impl::scene::camera::projection::Perspective>(
                                &camera->projection.get()))
                        seen_.projection = perspective->value;
        }
        seen_.graphics_ready = game_.frame_records.graphics_ready;
        if (engine::Window* window = context.graphics_context.window())
            seen_.window_visible = window->is_visible();
        context.loop_controller.exit();
        return {};
    }

private:
    const Game& game_;
    Seen& seen_;
    int frames_ = 0;
};

class ClientInTheEngine : public client::testing::GameInTheEngine {
protected:
    Seen run(ClientConfig config) {
        Seen seen;
        engine::GraphicsContextParams params;
        params.window_attributes.width = 320;
        params.window_attributes.height = 200;
        params.window_attributes.visible = !config.background_window;
        params.window_attributes.active = !config.background_window;
        GameInTheEngine::run(std::move(config), std::move(params),
                             [&](Game& game) { return std::make_unique<Probe>(game, seen); });
        return seen;
    }
};

TEST_F(ClientInTheEngine, InitMakesTheSceneAndItsCamera) {
    const Seen seen = run(ClientConfig{});
    ASSERT_TRUE(seen.scene);
    EXPECT_EQ(seen.ambient, kelvane_core::color::Color::opaque(70, 78, 92));
    ASSERT_TRUE(seen.projection.has_value());
    EXPECT_FLOAT_EQ(seen.projection->fov, 1.3089969f);
    EXPECT_FLOAT_EQ(seen.projection->z_near, 0.25f);
    EXPECT_FLOAT_EQ(seen.projection->z_far, 8000.0f);  // the scenery's horizon
    EXPECT_TRUE(seen.graphics_ready);
}

TEST_F(ClientInTheEngine, BackgroundWindowIsShownOnceItCanBeDrawn) {
    ClientConfig config;
    config.background_window = true;
    const Seen seen = run(std::move(config));
    ASSERT_TRUE(seen.graphics_ready);
    if (seen.window_visible) {
        EXPECT_TRUE(*seen.window_visible);
    }
}

}  // namespace
}  // namespace client::app
