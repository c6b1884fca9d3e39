#include "client/tests/app/support/in_engine.hpp"

#include "client/tests/support/game_data.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/engine/sdl_shell.hpp"

namespace client::testing {

using client::app::ClientConfig;
using client::app::Game;

void GameInTheEngine::SetUp() {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display()) GTEST_SKIP() << *missing;
    // The registry scan reads and writes the working folder, and the HUD
    // reads its faces from the data folder: the test's own.
    previous_ = std::filesystem::current_path();
    client::testing::link_game_data(home_.root());
    std::filesystem::current_path(home_.root());
}

void GameInTheEngine::TearDown() {
    if (!previous_.empty()) std::filesystem::current_path(previous_);
}

void GameInTheEngine::run(ClientConfig config, kelvane_impl::engine::GraphicsContextParams params,
                          const Watcher& watch) {
    namespace engine = kelvane_impl::engine;
    config.no_sound = true;
    config.no_update = true;
    auto loop = engine::make_sdl_event_loop();
    ASSERT_TRUE(loop.has_value()) << loop.error();
    params.vsync_mode = kelvane_graphics_gl::VsyncMode::Off;
    auto game = Game::create(std::move(config), std::nullopt);
    std::unique_ptr<engine::Plugin> watcher = watch(*game);
    engine::Executor executor = engine::Executor::from_params(std::move(*loop), std::move(params));
    executor.resource_hot_reload = false;
    executor.desired_update_rate->store(120);
    executor.add_plugin(std::move(game));
    executor.add_plugin(std::move(watcher));
    std::move(executor).run({"velarkin"});
}

}  // namespace client::testing
