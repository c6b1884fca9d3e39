// The client's start-up: where the data root is, the window and frame pacing
// it asks for, and the executable as a player starts it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <span>

#include "client/app/start/data_root.hpp"
#include "client/app/start/icons_png.hpp"
#include "client/app/start/window_icon.hpp"
#include "client/app/start/window_plan.hpp"
#include "client/scenario/catalogue.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/wire/version.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"

namespace client::app {
namespace {

namespace fs = std::filesystem;
using client::testing::GameProcess;
using client::testing::ScopedHome;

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
        auto root = client::app::start::find_data_root(c.executable_folder, c.working);
        ASSERT_TRUE(root.has_value()) << root.error();
        EXPECT_EQ(root->folder, c.folder);
        EXPECT_EQ(root->change_into, c.change_into);
    }
    // A file named data is not the folder.
    std::ofstream(without / "data") << "not a folder";
    EXPECT_FALSE(client::app::start::find_data_root(without, without).has_value());
}

TEST(DataRoot, NeitherPlaceNamesBoth) {
    EXPECT_EQ(client::app::start::find_data_root("/nowhere/bin", fs::path("/nowhere/work")).error(),
              "data/ directory not found in the working directory (Some(\"/nowhere/work\")) or next to the "
              "executable (\"/nowhere/bin\"). Run from the game folder or keep data/ beside the binary.");
    EXPECT_NE(
        client::app::start::find_data_root("/nowhere/bin", std::nullopt).error().find("directory (None) or"),
        std::string::npos);
    EXPECT_EQ(client::app::start::quoted("a\"b\\c"), "\"a\\\"b\\\\c\"");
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
        const client::app::start::WindowPlan plan = client::app::start::plan_window(settings, config);
        EXPECT_EQ(plan.frame_cap, c.cap) << c.fps_cap;
        EXPECT_EQ(plan.frame_rate_limit, c.limit) << c.fps_cap;
    }
}

TEST(WindowPlan, BorderlessUnlessASizeOrABackgroundWindowIsAskedFor) {
    GameSettings settings;
    settings.borderless = true;
    ClientConfig plain;
    const auto full = client::app::start::plan_window(settings, plain).attributes;
    EXPECT_TRUE(full.borderless_fullscreen);
    EXPECT_EQ(full.title, "Velarkin");
    EXPECT_EQ(full.application_name, "velarkin");
    EXPECT_EQ(full.application_class, "velarkin");

    ClientConfig sized;
    sized.resolution = Resolution{800, 600};
    const auto windowed = client::app::start::plan_window(settings, sized).attributes;
    EXPECT_FALSE(windowed.borderless_fullscreen);
    EXPECT_EQ(windowed.width, 800u);
    EXPECT_EQ(windowed.height, 600u);

    ClientConfig background;
    background.background_window = true;
    const auto hidden = client::app::start::plan_window(settings, background).attributes;
    EXPECT_FALSE(hidden.borderless_fullscreen);
    EXPECT_FALSE(hidden.visible);
    EXPECT_FALSE(hidden.active);
    EXPECT_TRUE(hidden.utility);
    EXPECT_EQ(hidden.width, 1600u) << "the setting's size";
    EXPECT_EQ(hidden.height, 900u);

    EXPECT_FALSE(client::app::start::plan_window(GameSettings{}, plain).attributes.utility);
}

TEST(WindowPlan, VerticalSyncByName) {
    for (const auto& [name, mode] : std::vector<std::pair<std::string, kelvane_graphics_gl::VsyncMode>>{
             {"on", kelvane_graphics_gl::VsyncMode::On},
             {"adaptive", kelvane_graphics_gl::VsyncMode::Adaptive},
             {"off", kelvane_graphics_gl::VsyncMode::Off},
             {"On", kelvane_graphics_gl::VsyncMode::Off}}) {
        GameSettings settings;
        settings.vsync = name;
        EXPECT_EQ(client::app::start::plan_window(settings, ClientConfig{}).vsync, mode) << name;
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
                       client::testing::game_executable().parent_path().string() +
                       "\"). Run from the game folder or keep data/ beside the binary."),
              std::string::npos)
        << err;
    EXPECT_TRUE(game.out().empty());
}

// The game installed as a player installs it, data/ beside the program, and
// a folder of the player's with a track and its author's run in loop/.
struct InstalledGame {
    ScopedHome home;
    fs::path install = home.root() / "install";
    fs::path tracks = home.root() / "tracks";
    fs::path typed_in;  // the tracks folder as the system names it

    InstalledGame() {
        fs::create_directories(install);
        fs::create_directories(tracks / "loop");
        // The program itself, not a link to it: the game finds its folder by
        // the file it runs from. A copy where the temporary folder is on
        // another disk.
        std::error_code not_linked;
        fs::create_hard_link(client::testing::game_executable(), install / "velarkin", not_linked);
        if (not_linked) fs::copy_file(client::testing::game_executable(), install / "velarkin");
        const fs::path data = fs::path(common::testing::source_dir()) / "data";
        fs::create_directory_symlink(data, install / "data");
        fs::copy_file(data / "maps/test_loop/map.glb", tracks / "loop/map.glb");
        fs::copy_file(data / "maps/test_loop/author.replay", tracks / "loop/author.replay");
        typed_in = fs::canonical(tracks);
    }

    // Started in the tracks folder, as far as it goes without a display.
    std::unique_ptr<GameProcess> start(const std::vector<std::string>& given) const {
        std::vector<std::string> args{"--no-sound", "--no-update"};
        args.insert(args.end(), given.begin(), given.end());
        return std::make_unique<GameProcess>(args, tracks, without_display(home), home.root(),
                                             install / "velarkin");
    }
};

// Started from a folder of the player's, each path typed there names the
// file there, though the game has changed into its own folder to find its
// data.
TEST(GameExecutable, AnInstalledGameTakesThePlayersPathsWhereTheyWereTyped) {
    const InstalledGame installed;
    const fs::path& typed_in = installed.typed_in;
    const fs::path& tracks = installed.tracks;
    const fs::path& install = installed.install;

    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;       // 1 where the game goes on until it finds no display
        std::string err;  // a line of what it says
    };
    const std::vector<Case> cases = {
        {"a relative map to host",
         {"--host-map", "loop/map.glb", "--host-port", "0"},
         1,
         (typed_in / "loop/map.glb").string() + " lies outside data/maps"},
        {"a relative replay",
         {"--replay", "loop/author.replay"},
         1,
         "replay " + (typed_in / "loop/author.replay").string() + ": track 'test_loop'"},
        {"a folder as the replay",
         {"--replay", "loop"},
         1,
         "msg=cannot read replay " + (typed_in / "loop").string() + ": Is a directory\n"},
        {"a relative folder to export the car into", {"--export-car", "car"}, 0, ""},
    };
    for (const Case& c : cases) {
        const auto game = installed.start(c.args);
        EXPECT_EQ(game->wait(), c.status) << c.what << "\n" << game->err();
        EXPECT_NE(game->err().find(c.err), std::string::npos) << c.what << "\n" << game->err();
    }
    EXPECT_TRUE(fs::is_regular_file(tracks / "car/car.obj"));
    EXPECT_FALSE(fs::exists(install / "car")) << "the export went into the game's own folder";
}

// A replay or a map to host that is no regular file is refused at once, in
// the one line the panic path gives, naming the path: a pipe nobody writes
// does not hold the start, a device is not read without end, and a trailing
// slash is refused as the system refuses it.
TEST(GameExecutable, AReplayOrAMapThatIsNoRegularFileStopsTheStartAtOnce) {
    const InstalledGame installed;
    const fs::path& at = installed.typed_in;
    ASSERT_EQ(::mkfifo((installed.tracks / "pipe.replay").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((installed.tracks / "pipe.glb").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", installed.tracks / "zero.replay");
    fs::create_symlink("/dev/zero", installed.tracks / "zero.glb");
    fs::create_directory(installed.tracks / "folder.glb");
    const std::string device = ": it is a character device, not a regular file\n";
    const std::string pipe = ": it is a named pipe, not a regular file\n";
    struct Case {
        std::vector<std::string> args;
        std::string said;  // the panic's message
    };
    const std::vector<Case> cases = {
        {{"--replay", "/dev/zero"}, "cannot read replay /dev/zero" + device},
        {{"--replay", "pipe.replay"}, "cannot read replay " + (at / "pipe.replay").string() + pipe},
        {{"--replay", "zero.replay"}, "cannot read replay " + (at / "zero.replay").string() + device},
        {{"--replay", "loop"}, "cannot read replay " + (at / "loop").string() + ": Is a directory\n"},
        {{"--replay", "loop/author.replay/"},
         "cannot read replay " + (at / "loop/author.replay/").string() + ": Not a directory\n"},
        {{"--replay", "none/../loop/author.replay"},
         "cannot read replay " + (at / "none/../loop/author.replay").string() +
             ": No such file or directory\n"},
        {{"--host-map", "/dev/zero"}, "--host-map wants a .blend or .glb, got /dev/zero\n"},
        {{"--host-map", "pipe.glb"}, "cannot read track " + (at / "pipe.glb").string() + pipe},
        {{"--host-map", "zero.glb"}, "cannot read track " + (at / "zero.glb").string() + device},
        {{"--host-map", "folder.glb"},
         "cannot read track " + (at / "folder.glb").string() + ": Is a directory\n"},
        {{"--host-map", "loop/map.glb/"},
         "cannot read track " + (at / "loop/map.glb/").string() + ": Not a directory\n"},
        {{"--host-map", "none/../loop/map.glb"},
         "track file " + (at / "none/../loop/map.glb").string() + " does not exist\n"},
    };
    for (const Case& c : cases) {
        const std::string what = c.args[0] + " " + c.args[1];
        const auto game = installed.start(c.args);
        EXPECT_EQ(game->wait(), 1) << what << "\n" << game->err();
        EXPECT_NE(game->err().find("[PANIC] thread=\"main\""), std::string::npos) << what << "\n"
                                                                                  << game->err();
        EXPECT_NE(game->err().find(" msg=" + c.said), std::string::npos) << what << "\n" << game->err();
    }
    // The good files beside them are still read.
    const auto replay = installed.start({"--replay", "loop/author.replay"});
    EXPECT_EQ(replay->wait(), 1);
    EXPECT_NE(replay->err().find("replay " + (at / "loop/author.replay").string() + ": track 'test_loop'"),
              std::string::npos)
        << replay->err();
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

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Each start below stops at the event loop (there is no display), after the
// desktop entry's step.
TEST(GameExecutable, TheFirstStartAddsTheGameToTheDesktopsAppSearch) {
    ScopedHome home;
    const fs::path share = home.root() / "share";
    auto env = without_display(home);
    env["XDG_DATA_HOME"] = share.string();
    const fs::path icon = share / "icons/hicolor/256x256/apps/velarkin.png";
    const fs::path entry = share / "applications/velarkin.desktop";
    {
        GameProcess game({"--no-sound", "--no-update"}, common::testing::source_dir(), env, home.root());
        EXPECT_EQ(game.wait(), 1);
        const std::string err = game.err();
        EXPECT_EQ(count_of(err, "for the desktop's app search"), 2u) << err;
        EXPECT_NE(err.find("wrote " + icon.string() + " for the desktop's app search"), std::string::npos)
            << err;
        EXPECT_NE(err.find("wrote " + entry.string() + " for the desktop's app search"), std::string::npos)
            << err;
    }
    EXPECT_EQ(read_file(icon), std::string(client::app::start::desktop_icon_png()));
    const fs::path executable = fs::canonical(client::testing::game_executable());
    const std::string text = read_file(entry);
    EXPECT_NE(text.find("\nExec=\"" + executable.string() + "\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nPath=" + executable.parent_path().string() + "\n"), std::string::npos) << text;
    {
        GameProcess again({"--no-sound", "--no-update"}, common::testing::source_dir(), env, home.root());
        EXPECT_EQ(again.wait(), 1);
        EXPECT_EQ(count_of(again.err(), "desktop's app search"), 0u) << again.err();
    }
}

TEST(GameExecutable, WithoutAShareFolderOrUnderAScenarioTheDesktopIsLeftAlone) {
    ScopedHome home;
    {
        auto env = without_display(home);
        env["HOME"] = std::nullopt;
        env["XDG_DATA_HOME"] = std::nullopt;
        GameProcess game({"--no-sound", "--no-update"}, common::testing::source_dir(), env, home.root());
        EXPECT_EQ(game.wait(), 1);
        const std::string err = game.err();
        EXPECT_EQ(count_of(err, "desktop's app search"), 1u) << err;
        EXPECT_NE(err.find("Velarkin could not add itself to the desktop's app search: HOME is not set"),
                  std::string::npos)
            << err;
    }
    {
        const fs::path share = home.root() / "share";
        auto env = without_display(home);
        env["XDG_DATA_HOME"] = share.string();
        GameProcess game({"--no-sound", "--test-scenario", scenario::list_scenarios().front()},
                         common::testing::source_dir(), env, home.root());
        EXPECT_EQ(game.wait(), 1);
        EXPECT_EQ(count_of(game.err(), "desktop's app search"), 0u) << game.err();
        EXPECT_FALSE(fs::exists(share)) << "a scripted run writes no desktop entry";
        EXPECT_FALSE(fs::exists(home.home() / ".local/share/applications"));
    }
}

TEST(WindowIcon, TheBuiltInPictureIsA64PixelIcon) {
    const auto icon = client::app::start::plan_window(GameSettings{}, ClientConfig{}).attributes.icon;
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 64u);
    EXPECT_EQ(icon->height, 64u);
    ASSERT_EQ(icon->rgba.size(), 64u * 64u * 4u);
    // The tile's corners are clear and its middle opaque.
    EXPECT_EQ(icon->rgba[3], 0u);
    EXPECT_EQ(icon->rgba[(32u * 64u + 32u) * 4u + 3u], 255u);

    const std::string_view desktop = client::app::start::desktop_icon_png();
    const auto large = client::app::start::window_icon_from(
        std::span(reinterpret_cast<const std::uint8_t*>(desktop.data()), desktop.size()));
    ASSERT_TRUE(large.has_value()) << large.error();
    EXPECT_EQ(large->width, 256u);

    const std::vector<std::uint8_t> garbage{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};
    const auto refused = client::app::start::window_icon_from(garbage);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("data/ui/window_icon.png does not decode: ")) << refused.error();

    kelvane_graphics_gl::WindowIcon short_rows{64, 64, std::vector<std::uint8_t>(100)};
    EXPECT_EQ(kelvane_graphics_gl::window_icon_refusal(short_rows),
              "the icon holds 100 bytes, not the 16384 of 64 by 64 RGBA pixels");
    EXPECT_EQ(kelvane_graphics_gl::window_icon_refusal({0, 64, {}}),
              "the icon is 0 by 64 pixels; its sides must be 1 to 4096");
    EXPECT_FALSE(kelvane_graphics_gl::window_icon_refusal(*icon).has_value());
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

// A display named that nobody answers on is named in the refusal, not
// taken for no display at all.
TEST(GameExecutable, ADisplayThatDoesNotAnswerIsNamed) {
    std::string display;
    for (int number = 9871; number < 9990 && display.empty(); ++number)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) display = ":" + std::to_string(number);
    ASSERT_FALSE(display.empty());
    ScopedHome home;
    GameProcess game({"--no-sound", "--no-update", "--resolution", "320x200"}, common::testing::source_dir(),
                     {{"RACING_CONFIG_DIR", home.settings().string()},
                      {"HOME", home.home().string()},
                      {"DISPLAY", display},
                      {"WAYLAND_DISPLAY", std::nullopt},
                      {"SDL_VIDEODRIVER", std::nullopt}},
                     home.root());
    EXPECT_EQ(game.wait(), 1) << game.err();
    const std::string err = game.err();
    EXPECT_NE(err.find("there is no window system to show a window on: the display " + display +
                       " named by DISPLAY did not answer"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("neither DISPLAY nor WAYLAND_DISPLAY is set"), std::string::npos) << err;
}

}  // namespace
}  // namespace client::app
