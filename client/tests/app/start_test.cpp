// The client's start-up: where the data root is, the window and frame pacing
// it asks for, and the executable as a player starts it.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <regex>

#include "client/app/start/data_root.hpp"
#include "client/app/start/window_plan.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/wire/version.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"

namespace velarkin_client {
namespace {

namespace fs = std::filesystem;
using testing::GameProcess;
using testing::ScopedHome;

TEST(DataRoot, TheExecutablesFolderWinsThenTheWorkingDirectory) {
    ScopedHome scratch;
    const fs::path with_data = scratch.root() / "game";
    const fs::path without = scratch.root() / "elsewhere";
    fs::create_directories(with_data / "data");
    fs::create_directories(without);
    fs::create_directories(scratch.root() / "also" / "data");
    const fs::path also = scratch.root() / "also";

    struct Case {
        fs::path executable_folder;
        std::optional<fs::path> working;
        fs::path folder;
        bool change_into;
    };
    const std::vector<Case> cases = {
        {with_data, without, with_data, true},
        {with_data, also, with_data, true},
        {with_data, std::nullopt, with_data, true},
        {without, also, also, false},
    };
    for (const Case& c : cases) {
        auto root = start::find_data_root(c.executable_folder, c.working);
        ASSERT_TRUE(root.has_value()) << root.error();
        EXPECT_EQ(root->folder, c.folder);
        EXPECT_EQ(root->change_into, c.change_into);
    }
    // A file named data is not the folder.
    std::ofstream(without / "data") << "not a folder";
    EXPECT_FALSE(start::find_data_root(without, without).has_value());
}

TEST(DataRoot, NeitherPlaceNamesBoth) {
    EXPECT_EQ(start::find_data_root("/nowhere/bin", fs::path("/nowhere/work")).error(),
              "data/ directory not found in the working directory (Some(\"/nowhere/work\")) or next to the "
              "executable (\"/nowhere/bin\"). Run from the game folder or keep data/ beside the binary.");
    EXPECT_NE(start::find_data_root("/nowhere/bin", std::nullopt).error().find("directory (None) or"),
              std::string::npos);
    EXPECT_EQ(start::quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
}

TEST(WindowPlan, FrameCapsFromTheSettingAndTheBackgroundWindow) {
    struct Case {
        std::uint32_t fps_cap;
        bool background;
        std::uint32_t cap;
        std::uint32_t limit;
    };
    for (const Case& c : std::vector<Case>{{200, true, 60, 60},
                                           {0, true, 0, 0},
                                           {50000, false, 50000, 10000},
                                           {240, false, 240, 240},
                                           {30, true, 30, 30}}) {
        GameSettings settings;
        settings.fps_cap = c.fps_cap;
        ClientConfig config;
        config.background_window = c.background;
        const start::WindowPlan plan = start::plan_window(settings, config);
        EXPECT_EQ(plan.frame_cap, c.cap) << c.fps_cap;
        EXPECT_EQ(plan.frame_rate_limit, c.limit) << c.fps_cap;
    }
}

TEST(WindowPlan, BorderlessUnlessASizeOrABackgroundWindowIsAskedFor) {
    GameSettings settings;
    settings.borderless = true;
    ClientConfig plain;
    const auto full = start::plan_window(settings, plain).attributes;
    EXPECT_TRUE(full.borderless_fullscreen);
    EXPECT_EQ(full.title, "Velarkin");
    EXPECT_EQ(full.application_name, "velarkin");
    EXPECT_EQ(full.application_class, "velarkin");

    ClientConfig sized;
    sized.resolution = Resolution{800, 600};
    const auto windowed = start::plan_window(settings, sized).attributes;
    EXPECT_FALSE(windowed.borderless_fullscreen);
    EXPECT_EQ(windowed.width, 800u);
    EXPECT_EQ(windowed.height, 600u);

    ClientConfig background;
    background.background_window = true;
    const auto hidden = start::plan_window(settings, background).attributes;
    EXPECT_FALSE(hidden.borderless_fullscreen);
    EXPECT_FALSE(hidden.visible);
    EXPECT_FALSE(hidden.active);
    EXPECT_TRUE(hidden.utility);
    EXPECT_EQ(hidden.width, 1600u) << "the setting's size";
    EXPECT_EQ(hidden.height, 900u);

    EXPECT_FALSE(start::plan_window(GameSettings{}, plain).attributes.utility);
}

TEST(WindowPlan, VerticalSyncByName) {
    for (const auto& [name, mode] : std::vector<std::pair<std::string, kelvane_graphics_gl::VsyncMode>>{
             {"on", kelvane_graphics_gl::VsyncMode::On},
             {"adaptive", kelvane_graphics_gl::VsyncMode::Adaptive},
             {"off", kelvane_graphics_gl::VsyncMode::Off},
             {"On", kelvane_graphics_gl::VsyncMode::Off}}) {
        GameSettings settings;
        settings.vsync = name;
        EXPECT_EQ(start::plan_window(settings, ClientConfig{}).vsync, mode) << name;
    }
}

// No display anywhere: what a process may not rely on having.
std::map<std::string, std::optional<std::string>> without_display(const ScopedHome& home) {
    return {{"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"SDL_VIDEODRIVER", "x11"},
            {"RACING_CONFIG_DIR", home.settings().string()},
            {"HOME", home.home().string()}};
}

TEST(GameExecutable, PrintModesNeedNoDisplay) {
    ScopedHome home;
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"--print-version"}, std::string(game::wire::build_id()) + "\n"},
        {{"--list-scenarios", "--print-version"}, std::string(game::wire::build_id()) + "\n"},
        {{"--print-built"}, "0\n"},
        {{"--print-built", "--list-scenarios"}, "0\n"},
    };
    for (const Case& c : cases) {
        GameProcess game(c.args, common::testing::source_dir(), without_display(home), home.root());
        EXPECT_EQ(game.wait(), 0) << game.err();
        EXPECT_EQ(game.out(), c.out);
    }
    EXPECT_TRUE(std::regex_match(std::string(game::wire::build_id()), std::regex("[0-9a-f]{12}")));
}

TEST(GameExecutable, BadCommandLinesEndWithTwo) {
    ScopedHome home;
    GameProcess game({"--version"}, common::testing::source_dir(), without_display(home), home.root());
    EXPECT_EQ(game.wait(), 2);
    EXPECT_NE(game.err().find("--version"), std::string::npos) << game.err();
    GameProcess help({"--help"}, common::testing::source_dir(), without_display(home), home.root());
    EXPECT_EQ(help.wait(), 0);
    EXPECT_NE(help.out().find("--print-built"), std::string::npos);
}

TEST(GameExecutable, WithoutADataRootItStopsNamingBothPlaces) {
    ScopedHome home;
    GameProcess game({"--print-version"}, home.root(), without_display(home), home.root());
    EXPECT_EQ(game.wait(), 1);
    const std::string expected = "[PANIC] thread=\"main\" loc=";
    const std::string err = game.err();
    EXPECT_EQ(err.rfind(expected, 0), 0u) << err;
    EXPECT_NE(err.find("msg=data/ directory not found in the working directory (Some(\"" +
                       fs::canonical(home.root()).string() + "\")) or next to the executable (\"" +
                       testing::game_executable().parent_path().string() +
                       "\"). Run from the game folder or keep data/ beside the binary."),
              std::string::npos)
        << err;
    EXPECT_TRUE(game.out().empty());
}

TEST(GameExecutable, UnknownScenarioEndsWithOne) {
    ScopedHome home;
    GameProcess game({"--test-scenario", "nope"}, common::testing::source_dir(), without_display(home),
                     home.root());
    EXPECT_EQ(game.wait(), 1);
    EXPECT_NE(game.err().find("unknown scenario 'nope'. Known: ["), std::string::npos) << game.err();
}

TEST(GameExecutable, NoDisplayStopsAtTheEventLoop) {
    ScopedHome home;
    GameProcess game({"--no-sound", "--no-update"}, common::testing::source_dir(), without_display(home),
                     home.root());
    EXPECT_EQ(game.wait(), 1);
    const std::string err = game.err();
    EXPECT_TRUE(std::regex_search(err, std::regex("msg=event loop: \"[^\"]+\"\n"))) << err;
}

TEST(GameExecutable, OpensItsWindowAndEndsCleanlyOnSigterm) {
    if (auto missing = kelvane_graphics_gl::testing::ensure_display()) GTEST_SKIP() << *missing;
    ScopedHome home;
    GameProcess game({"--no-sound", "--no-update", "--resolution", "320x200"}, common::testing::source_dir(),
                     {{"RACING_CONFIG_DIR", home.settings().string()},
                      {"HOME", home.home().string()},
                      {"KELVANE_LOG_INFO", "1"},
                      {"SDL_VIDEODRIVER", "x11"}},
                     home.root());
    // The engine's information lines go to standard output. The registry is
    // read once the window shell runs, so SDL's handler of the signal is in
    // place by then; the renderer's line comes with the window.
    ASSERT_TRUE(game.wait_for_out("Supported GL Extensions")) << game.err();
    game.signal(SIGTERM);
    EXPECT_EQ(game.wait(), 0) << game.err();
    const std::string err = game.err();
    EXPECT_NE(err.find("[EXIT] event loop terminated\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("[PANIC]"), std::string::npos) << err;
}

}  // namespace
}  // namespace velarkin_client
