// The road a player takes who only looks and leaves: the game started with
// no track shows the root page of the menu on its card, Up wraps the cursor
// to the last row (Quit) and Enter ends the game cleanly with the settings
// written. Keys come from the X server's test extension (xdotool), as a
// keyboard's would.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "client/tests/app/support/app_harness.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"

namespace client::app {
namespace {

namespace fs = std::filesystem;

namespace menu_quit_detail {

std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace menu_quit_detail

using client::testing::command_output;
using client::testing::window_of;
using menu_quit_detail::slurp;

TEST(MenuQuit, TheRootPageShowsAndUpThenEnterQuitsWithTheSettingsWritten) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display()) GTEST_SKIP() << *missing;
    if (!command_output("command -v xdotool >/dev/null")) GTEST_SKIP() << "no xdotool to press keys with";
    client::testing::ScopedHome home;
    const auto started = std::chrono::steady_clock::now();
    client::testing::GameProcess game({"--no-sound", "--no-update", "--resolution", "640x360"},
                                      common::testing::source_dir(),
                                      {{"RACING_CONFIG_DIR", home.settings().string()},
                                       {"HOME", home.home().string()},
                                       {"VELARKIN_LOG", "info,velarkin_client::hud=debug"},
                                       {"SDL_VIDEODRIVER", "x11"}},
                                      home.root());

    // What the menu line holds once the card is up, its rows joined by '|'.
    ASSERT_TRUE(game.wait_for_err("menu shows the Root page")) << game.err();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // How long the page took is a figure for the record, not a verdict: the
    // machine running the tests may be busy.
    RecordProperty("root_page_seconds", std::to_string(seconds));
    const std::string err = game.err();
    const std::string line = err.substr(err.find("menu shows the Root page"));
    const std::string page = line.substr(0, line.find('\n'));
    for (const char* row : {"Sign in with Google", "Settings", "Quit"})
        EXPECT_NE(page.find(row), std::string::npos) << row << " not on the page: " << page;

    // The file the start wrote goes, so that only the way out can bring it
    // back.
    const fs::path file = home.settings() / "settings.json";
    std::error_code ignored;
    fs::remove(file, ignored);
    ASSERT_FALSE(fs::exists(file));

    const std::optional<std::string> window = window_of(game.pid());
    ASSERT_TRUE(window.has_value()) << "the game's window never appeared\n" << game.err();
    ASSERT_TRUE(
        command_output("timeout 10 xdotool windowfocus --sync " + *window + " key Up sleep 0.3 key Return"))
        << "xdotool could not press the keys";

    EXPECT_EQ(game.wait(), 0) << game.err();
    const std::string after = game.err();
    EXPECT_NE(after.find("[EXIT] event loop terminated\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("[PANIC]"), std::string::npos) << after;
    ASSERT_TRUE(fs::exists(file)) << "Quit did not write the settings";
    EXPECT_NE(slurp(file).find("\"player_name\": \"Driver\""), std::string::npos) << slurp(file);
}

}  // namespace
}  // namespace client::app
