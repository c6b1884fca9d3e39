// The live menu in the client object: its keys from the window reach the
// menu, and what it answers is carried out; Quit ends the engine's loop with
// the settings written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "client/app/game.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace client::menu {
namespace {

namespace ev = kelvane_impl::engine::os_event;
using velarkin_client::Game;
using velarkin_client::GameState;

class LiveMenu : public ::testing::Test {
protected:
    LiveMenu() {
        config.no_update = true;
        velarkin_client::GameHooks hooks;
        hooks.monotonic = clock.reader();
        hooks.exit_process = [this](int status) { exited = status; };
        game = Game::create(config, std::nullopt, std::move(hooks));
        game->graphics_ready = true;
    }

    kelvane_impl::engine::PluginContext context(float dt = 0.0f) {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                dt);
    }
    void tap(std::string name) {
        for (const bool down : {true, false}) {
            auto c = context();
            const ev::KeyboardInput key{
                .key = ev::KeyCode{name},
                .state = down ? ev::ElementState::Pressed : ev::ElementState::Released,
                .text = "",
                .repeat = false};
            ASSERT_TRUE(game->on_os_event({ev::Window{key}}, c).has_value());
        }
    }
    void step(float dt = 1.0f / 60.0f) {
        auto c = context(dt);
        ASSERT_TRUE(game->update(c).has_value());
    }
    std::string selected_label() {
        const auto rows = Menu::root_items(game->menu_env());
        return rows.at(game->menu.root_cursor % rows.size()).label;
    }

    velarkin_client::testing::ScopedHome home;
    velarkin_client::testing::ManualClock clock;
    velarkin_client::ClientConfig config;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
    std::optional<int> exited;
    std::unique_ptr<Game> game;
};

TEST_F(LiveMenu, UpThenEnterQuitsThroughTheLoopWithTheSettingsWritten) {
    for (int i = 0; i < 3; ++i) step();
    ASSERT_EQ(game->state, GameState::MainMenu);
    EXPECT_EQ(selected_label(), "Sign in with Google");
    // Whatever the start wrote, Quit writes the settings again.
    std::filesystem::remove(home.settings() / "settings.json");

    tap("ArrowUp");  // from the first row to the last
    step();
    EXPECT_EQ(selected_label(), "Quit");
    EXPECT_TRUE(running);
    tap("Enter");
    EXPECT_FALSE(running) << "the engine's loop was asked to end";
    EXPECT_FALSE(exited.has_value()) << "the loop ends the process, not a hard exit";
    EXPECT_TRUE(std::filesystem::exists(home.settings() / "settings.json"));
    EXPECT_EQ(game->state, GameState::MainMenu);
}

TEST_F(LiveMenu, QuitKeepsAChangeNotYetSaved) {
    step();
    game->settings.player_name = "Quitter";
    game->settings_changed();
    auto c = context();
    game->menu_action(act::Quit{}, c);
    EXPECT_FALSE(running);
    EXPECT_FALSE(game->settings_dirty);
    EXPECT_EQ(velarkin_client::GameSettings::load().player_name, "Quitter");
}

TEST_F(LiveMenu, EnvironmentFollowsTheGame) {
    game->menu_notice = "Lost the connection to the room.";
    game->input_device = client::settings::InputKind::gamepad;
    const MenuEnv env = game->menu_env();
    EXPECT_EQ(env.notice, "Lost the connection to the room.");
    EXPECT_TRUE(env.gamepad);
    EXPECT_FALSE(env.racing);  // no track behind the menu
    EXPECT_FALSE(env.in_room);
    EXPECT_FALSE(env.signed_in());
    EXPECT_EQ(&env.settings, &game->settings);
    // The page is the menu's own root page, drawn from that snapshot.
    EXPECT_NE(game->menu.look(env).text.find("Quit"), std::string::npos);
}

TEST_F(LiveMenu, ActionsNotYetCarriedOutChangeNothing) {
    step();
    const GameState before = game->state;
    auto c = context();
    game->menu_action(act::SignIn{}, c);
    game->menu_action(act::Resume{}, c);  // no paused run to go back to
    EXPECT_EQ(game->state, before);
    EXPECT_TRUE(running);
    game->menu_notice = "old news";
    game->menu_action(act::ClearNotice{}, c);
    EXPECT_EQ(game->menu_notice, "");
}

}  // namespace
}  // namespace client::menu
