// The one-shot jobs of the executable, run as a modeller and a sound designer
// run them, with no display anywhere: the car export and the audio render,
// their sources, their messages and exit statuses, and what they leave alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "client/app/start/one_shot.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/race/replay/replay.hpp"

namespace client::app {
namespace one_shot_test {

namespace fs = std::filesystem;
using client::testing::GameProcess;
using client::testing::ScopedHome;

std::map<std::string, std::optional<std::string>> without_display(const ScopedHome& home) {
    return {{"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"SDL_VIDEODRIVER", "x11"},
            {"RACING_CONFIG_DIR", home.settings().string()},
            {"HOME", home.home().string()}};
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A working folder of the test's own that holds the game's data through a
// link, so that the jobs' relative paths land in it.
fs::path game_folder(const ScopedHome& home) {
    const fs::path folder = home.root() / "work";
    fs::create_directories(folder);
    fs::create_directory_symlink(fs::path(VELARKIN_SOURCE_DIR) / "data", folder / "data");
    return folder;
}

struct Ended {
    int status;
    std::string out, err;
};

Ended run(const std::vector<std::string>& args, const ScopedHome& home, const fs::path& folder) {
    GameProcess game(args, folder, without_display(home), home.root());
    const int status = game.wait(std::chrono::seconds(60));
    return {status, game.out(), game.err()};
}

const std::string EXPORT_HEADER =
    "# Velarkin player car (gt_v10), written by `client --export-car`.\n"
    "# Game frame, metres: +Y up, +Z forward (the nose), +X the driver's left.\n";

TEST(OneShotExecutable, ExportsTheCarWithoutAWindow) {
    ScopedHome home;
    const fs::path folder = game_folder(home);
    const Ended ended = run({"--export-car", "out/a/b"}, home, folder);
    ASSERT_EQ(ended.status, 0) << ended.err;
    const std::string obj = slurp(folder / "out/a/b/car.obj");
    EXPECT_TRUE(obj.starts_with(EXPORT_HEADER));
    EXPECT_TRUE(std::regex_search(
        ended.err,
        std::regex(
            R"(\[EXPORT\] out/a/b/car\.obj -> 79 parts, \d+ vertices, \d+ triangles, from \(.*\) to \(.*\) m, race wheels\n)")))
        << ended.err;
    EXPECT_NE(ended.err.find("\n              body: "), std::string::npos) << ended.err;
    EXPECT_EQ(ended.err.find("[EXIT]"), std::string::npos) << "no event loop ran";
    // The export loads the settings, and writes them back.
    EXPECT_TRUE(fs::exists(home.settings() / "settings.json"));
}

TEST(OneShotExecutable, TheExportComesBeforeHostingAndReadsTheRimStyle) {
    ScopedHome home;
    const fs::path folder = game_folder(home);
    const Ended hosted = run(
        {"--export-car", "h", "--host-map", "data/maps/test_loop/map.glb", "--host-port", "0"}, home, folder);
    ASSERT_EQ(hosted.status, 0) << hosted.err;
    EXPECT_TRUE(fs::exists(folder / "h/car.obj"));
    EXPECT_EQ(hosted.err.find("hosting"), std::string::npos) << hosted.err;
    EXPECT_EQ(hosted.err.find("port"), std::string::npos) << hosted.err;

    struct Case {
        std::string setting;
        std::string wheels;
    };
    for (const Case& c : {Case{"thin sparse", "thin sparse wheels"}, Case{"no such rim", "race wheels"}}) {
        std::ofstream(home.settings() / "settings.json", std::ios::trunc)
            << R"({"rim_style": ")" << c.setting << R"("})";
        const Ended styled = run({"--export-car", "styled"}, home, folder);
        ASSERT_EQ(styled.status, 0) << styled.err;
        EXPECT_NE(styled.err.find(" m, " + c.wheels + "\n"), std::string::npos) << c.setting << "\n"
                                                                                << styled.err;
    }
}

TEST(OneShotExecutable, AnExportFolderUnderAFileStopsWithOne) {
    ScopedHome home;
    const fs::path folder = game_folder(home);
    std::ofstream(folder / "plain") << "a file";
    const Ended ended = run({"--export-car", "plain/out"}, home, folder);
    EXPECT_EQ(ended.status, 1);
    EXPECT_NE(ended.err.find("msg=cannot create the car export folder plain/out: "), std::string::npos)
        << ended.err;
}

TEST(OneShotExecutable, TheRenderNeedsExactlyOneSource) {
    ScopedHome home;
    const fs::path folder = game_folder(home);
    const std::string refusal =
        "msg=--render-audio needs one of --render-bumpers <map.glb>, --replay <file> or --test-scenario "
        "<name>";
    const std::vector<std::vector<std::string>> refused{
        {"--render-audio", "a.wav"},
        {"--render-audio", "a.wav", "--render-bumpers", "data/maps/test_loop/map.glb", "--replay",
         "x.replay"},
        {"--render-audio", "a.wav", "--render-bumpers", "data/maps/test_loop/map.glb", "--test-scenario",
         "lap"},
    };
    for (const auto& args : refused) {
        const Ended ended = run(args, home, folder);
        EXPECT_EQ(ended.status, 1) << args.size();
        EXPECT_NE(ended.err.find(refusal), std::string::npos) << ended.err;
        EXPECT_FALSE(fs::exists(folder / "a.wav"));
    }
}

TEST(OneShotExecutable, RendersAReplayIntoAWav) {
    ScopedHome home;
    const fs::path folder = game_folder(home);
    auto replay =
        game::race::Replay::load(fs::path(VELARKIN_SOURCE_DIR) / "game/tests/golden/race_test_loop.replay");
    replay.inputs.resize(std::min<std::size_t>(replay.inputs.size(), 300));
    ASSERT_TRUE(replay.save(folder / "run.replay"));

    const Ended ended = run({"--render-audio", "a.wav", "--replay", "run.replay"}, home, folder);
    ASSERT_EQ(ended.status, 0) << ended.err;
    const std::string wav = slurp(folder / "a.wav");
    ASSERT_EQ(wav.size(), 44u + 300u * 240u * 4u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 4), "WAVE");
    EXPECT_NE(ended.out.find("[LEVELS]   1.0 s, up to "), std::string::npos) << ended.out;
    EXPECT_NE(ended.out.find("[LEVELS]   1.5 s, up to "), std::string::npos) << ended.out;
    EXPECT_NE(ended.out.find("rendered run.replay (1.5 s of 'test_loop') to a.wav: peak "), std::string::npos)
        << ended.out;
    EXPECT_EQ(ended.err.find("[EXIT]"), std::string::npos) << "no event loop ran";
    // Without a scenario the start-up loads the settings (and writes them back).
    EXPECT_TRUE(fs::exists(home.settings() / "settings.json"));
}

TEST(OneShotExecutable, AScenarioRenderReadsNoSettings) {
    ScopedHome home;
    const fs::path folder = game_folder(home);
    auto replay =
        game::race::Replay::load(fs::path(VELARKIN_SOURCE_DIR) / "game/tests/golden/race_test_loop.replay");
    replay.inputs.resize(std::min<std::size_t>(replay.inputs.size(), 40));
    ASSERT_TRUE(replay.save(folder / "run.replay"));

    // A replay beside the scenario is what is rendered.
    const Ended both =
        run({"--render-audio", "b.wav", "--replay", "run.replay", "--test-scenario", "lap"}, home, folder);
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_TRUE(fs::exists(folder / "b.wav"));
    EXPECT_NE(both.out.find("rendered run.replay ("), std::string::npos) << both.out;
    // A scenario alone is rendered without the settings too. The parked
    // `idle` scenario (1,600 ticks) takes the start-up's scenario path as the
    // lap (30,000 ticks of the pilot and the synthesiser) does, at a
    // twentieth of the render.
    (void)run({"--render-audio", "c.wav", "--test-scenario", "idle"}, home, folder);
    EXPECT_TRUE(fs::exists(folder / "c.wav"));
    EXPECT_FALSE(fs::exists(home.settings() / "settings.json"));
}

TEST(OneShotOptions, WhatTheRenderIsHanded) {
    struct Case {
        std::vector<std::string> args;
        bool bumpers, replay, scenario;
    };
    const std::vector<Case> cases{
        {{"--render-audio", "a.wav", "--replay", "r"}, false, true, false},
        {{"--render-audio", "a.wav", "--test-scenario", "lap"}, false, false, true},
        {{"--render-audio", "a.wav", "--replay", "r", "--test-scenario", "lap"}, false, true, false},
        {{"--render-audio", "a.wav", "--render-bumpers", "m.glb"}, true, false, false},
        {{"--render-audio", "a.wav", "--render-bumpers", "m.glb", "--test-scenario", "lap"},
         true,
         false,
         true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> line{"velarkin"};
        line.insert(line.end(), c.args.begin(), c.args.end());
        const auto config = read_command_line(line);
        ASSERT_TRUE(config.has_value()) << c.args.size();
        const auto options = client::app::start::render_options(*config);
        EXPECT_EQ(options.wav, "a.wav");
        EXPECT_EQ(options.bumpers.has_value(), c.bumpers) << c.args.back();
        EXPECT_EQ(options.replay.has_value(), c.replay) << c.args.back();
        EXPECT_EQ(options.scenario.has_value(), c.scenario) << c.args.back();
    }
}

}  // namespace one_shot_test
}  // namespace client::app
