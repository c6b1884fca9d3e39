// A stop asked for by SIGTERM, as a desktop's log-out or a service manager
// asks it, through the game as a player runs it: while the hosted track
// loads, and while racing just after a setting was changed, inside the
// settings' debounce. Either way the game ends with status 0 and the
// settings file holds what the player chose. Keys come from the X server's
// test extension (xdotool), as a keyboard's would.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "client/settings/game_settings.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"

namespace client::app {
namespace {

namespace fs = std::filesystem;
using client::testing::command_output;
using client::testing::GameProcess;
using client::testing::ScopedHome;

GameProcess hosting(const ScopedHome& home) {
    return GameProcess({"--no-sound", "--no-update", "--resolution", "640x360", "--host-map",
                        "data/maps/test_loop/map.glb", "--host-port", "0", "--follow-capture", "off"},
                       common::testing::source_dir(),
                       {{"RACING_CONFIG_DIR", home.settings().string()},
                        {"HOME", home.home().string()},
                        {"VELARKIN_LOG", "info,velarkin_client::hud=debug,velarkin_client::settings=debug"},
                        {"SDL_VIDEODRIVER", "x11"}},
                       home.root());
}

void ends_as_a_stop(GameProcess& game) {
    EXPECT_EQ(game.wait(), 0) << game.err();
    const std::string err = game.err();
    EXPECT_NE(err.find("asked to stop: closing the window"), std::string::npos) << err;
    EXPECT_NE(err.find("[EXIT] event loop terminated\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("[PANIC]"), std::string::npos) << err;
}

TEST(GameStop, WhileTheTrackLoadsTheGameEndsWithItsSettingsWhole) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display()) GTEST_SKIP() << *missing;
    ScopedHome home;
    GameProcess game = hosting(home);
    // Joined, so the room's track is what it loads now.
    ASSERT_TRUE(game.wait_for_err("connecting to 127.0.0.1:")) << game.err();
    game.signal(SIGTERM);
    ends_as_a_stop(game);
    EXPECT_EQ(game.err().find("playing on"), std::string::npos) << "the stop came after the load";
    const client::settings::GameSettings read = client::settings::GameSettings::load_from(home.settings());
    EXPECT_EQ(read.player_name, "Driver");
    for (const auto& entry : fs::directory_iterator(home.settings()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(GameStop, WhileRacingAChangeMadeJustBeforeIsInTheSettingsFile) {
    using namespace std::chrono_literals;
    if (auto missing = kelvane_graphics_gl::testing::ensure_display()) GTEST_SKIP() << *missing;
    if (!command_output("command -v xdotool >/dev/null")) GTEST_SKIP() << "no xdotool to press keys with";
    ScopedHome home;
    GameProcess game = hosting(home);
    ASSERT_TRUE(game.wait_for_err("playing on 'test_loop'", 60s)) << game.err();
    const std::optional<std::string> window = client::testing::window_of(game.pid());
    ASSERT_TRUE(window.has_value()) << "the game's window never appeared\n" << game.err();
    // One key a moment, as a player presses them: the menu takes one key of
    // a kind per step.
    const auto press = [&](const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            std::this_thread::sleep_for(300ms);
            if (!command_output("timeout 10 xdotool windowfocus --sync " + *window + " key " + key))
                return false;
        }
        return true;
    };
    // The pause menu, its Settings page (the fourth row), its Sound page
    // (the second), and the overall volume one step down: 100 to 95 percent.
    ASSERT_TRUE(press({"Escape"}));
    ASSERT_TRUE(game.wait_for_err("|PAUSED|")) << game.err();
    ASSERT_TRUE(press({"Down", "Down", "Down", "Return"}));
    ASSERT_TRUE(game.wait_for_err("menu shows the Settings page")) << game.err();
    ASSERT_TRUE(press({"Down", "Return"}));
    ASSERT_TRUE(game.wait_for_err("menu shows the Sound page")) << game.err();
    ASSERT_TRUE(press({"Left"}));
    ASSERT_TRUE(game.wait_for_err("settings changed: written in 0.7 s")) << game.err();
    // Well inside the debounce: only the stop can have written it.
    std::this_thread::sleep_for(300ms);
    game.signal(SIGTERM);
    ends_as_a_stop(game);
    const client::settings::GameSettings read = client::settings::GameSettings::load_from(home.settings());
    EXPECT_FLOAT_EQ(read.master_volume, 0.95f) << game.err();
}

}  // namespace
}  // namespace client::app
