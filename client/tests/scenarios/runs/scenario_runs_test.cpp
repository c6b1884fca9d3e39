// The game plays a scenario to its verdict as a player would start it: host
// mode on test_loop, a port of the system's choosing, a private display, a
// settings folder and home of its own. The run must end by itself with
// status 0 and print the scenario's verdict lines in order; the port it
// connected to is the one its host server bound, on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/tests/support/child_process.hpp"
#include "common/tests/support/source_dir.hpp"
#include "kelvane-graphics-gl/tests/support/display.hpp"

namespace scenario_runs {

namespace fs = std::filesystem;

struct Played {
    const char* name;
    std::vector<std::string> extra;  // arguments of this scenario only
    // Patterns the run's verdict lines ("[TEST] ...", "[ASSERT:...] ...",
    // "[RESULT] ...") must match, one each, in order, and no other such line.
    std::vector<std::string> lines;
};

std::string environment_or(const char* name, const std::string& otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : otherwise;
}

std::vector<std::string> verdict_lines(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("[TEST] ") || line.starts_with("[ASSERT:") || line.starts_with("[RESULT] "))
            lines.push_back(line);
    return lines;
}

// The first capture of `pattern` in `output`, if it matches anywhere.
std::optional<std::string> first_capture(const std::string& output, const std::string& pattern) {
    std::smatch match;
    if (!std::regex_search(output, match, std::regex(pattern))) return std::nullopt;
    return match[1].str();
}

std::string all_of(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Plays the scenario; returns the run's output for checks of its own.
std::string play(const Played& played) {
    const fs::path results =
        fs::path(environment_or("SCENARIO_RESULTS", (fs::temp_directory_path() / "scenario_runs").string())) /
        played.name;
    std::error_code ignored;
    fs::remove_all(results, ignored);
    fs::create_directories(results / "settings");
    fs::create_directories(results / "home");
    fs::create_directories(results / "debug");
    const std::string exit_after = environment_or("SCENARIO_EXIT_AFTER", "150");

    common::testing::ChildRun run;
    run.program =
        environment_or("VELARKIN_GAME", (fs::path(VELARKIN_SOURCE_DIR) / "build/velarkin").string());
    run.arguments = {"--no-update",
                     "--no-sound",
                     "--resolution",
                     "640x360",
                     "--pretty-mode",
                     "off",
                     "--idle-camera",
                     "off",
                     "--debug-output-dir",
                     (results / "debug").string(),
                     "--host-map",
                     "data/maps/test_loop/map.glb",
                     "--host-port",
                     "0",
                     "--test-scenario",
                     played.name,
                     "--exit-on-complete",
                     "--exit-after",
                     exit_after};
    run.arguments.insert(run.arguments.end(), played.extra.begin(), played.extra.end());
    run.environment = {"RACING_CONFIG_DIR=" + (results / "settings").string(),
                       "HOME=" + (results / "home").string()};
    run.folder = VELARKIN_SOURCE_DIR;
    run.log = results / "output.log";
    // Loading and learning show progress all along; a minute of nothing is a hang.
    run.stall_limit = std::chrono::minutes(1);
    run.limit = std::chrono::seconds(std::stoi(exit_after) + 30);
    const common::testing::ChildEnd end = common::testing::run_child(run);

    EXPECT_FALSE(end.stalled) << played.name << " showed no progress for a minute; see " << run.log;
    EXPECT_FALSE(end.out_of_time) << played.name << " outlived its --exit-after " << exit_after << " s";
    EXPECT_EQ(end.signal, 0) << end.output;
    EXPECT_EQ(end.status, 0) << end.output;
    std::cout << "[scenario] " << played.name << " ended in " << end.wall.count() << " s wall; output in "
              << run.log.string() << "\n";

    const std::vector<std::string> lines = verdict_lines(end.output);
    EXPECT_EQ(lines.size(), played.lines.size()) << all_of(lines);
    for (std::size_t i = 0; i < std::min(lines.size(), played.lines.size()); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(played.lines[i])))
            << "line " << i << ": " << lines[i] << "\nwanted: " << played.lines[i];

    // The host server's port, taken by the system, is the one the game
    // connected to, on this machine only.
    const auto port = first_capture(end.output, R"(server 'Local host' on port (\d+) )");
    EXPECT_TRUE(port.has_value()) << end.output;
    if (port) {
        EXPECT_NE(*port, "0");
        EXPECT_NE(end.output.find("connecting to 127.0.0.1:" + *port + " "), std::string::npos) << end.output;
    }
    return end.output;
}

class ScenarioRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto missing = kelvane_graphics_gl::testing::ensure_display()) {
            // CI has Xvfb: a run without one there is a broken machine, not a skip.
            if (environment_or("CI", "") == "true")
                FAIL() << "no display: Xvfb could not be started (" << *missing << ")";
            GTEST_SKIP() << "no display: Xvfb could not be started (" << *missing << ")";
        }
    }
};

TEST_F(ScenarioRun, Idle) {
    play({"idle",
          {},
          {R"(\[TEST\] Loading scenario: idle \(sit on the start\))", R"(\[ASSERT:PASS\] Connected: true)",
           R"(\[ASSERT:PASS\] StayedAbove: min y -?\d+\.\d\d > -0\.5)",
           R"(\[ASSERT:PASS\] NoDivergence: diverged=false)", R"(\[RESULT\] PASS)",
           R"(\[TEST\] idle PASSED)"}});
}

TEST_F(ScenarioRun, Lap) {
    std::vector<std::string> lines{R"(\[TEST\] Loading scenario: lap \(.*\))"};
    for (const char* kind : {"Connected", "CheckpointsAtLeast", "Finished", "FinishedUnderSecs",
                             "ServerVerified", "ViewClear", "NoDivergence", "ReplayReproduces"})
        lines.push_back(std::string(R"(\[ASSERT:PASS\] )") + kind + ": .*");
    lines.push_back(R"(\[RESULT\] PASS)");
    lines.push_back(R"(\[TEST\] lap PASSED)");
    const std::string output = play({"lap", {"--clock-rate", "4"}, lines});
    if (output.empty()) return;

    // The replay drove the run again to the same finish, and that finish is
    // the drive the learning kept as the line.
    std::smatch match;
    const std::regex replayed(R"(finish (\d+:\d\d\.\d{4}) vs live (\d+:\d\d\.\d{4}): identical)");
    ASSERT_TRUE(std::regex_search(output, match, replayed)) << output;
    EXPECT_EQ(match[1].str(), match[2].str());
    const std::string live = match[2].str();
    const auto kept =
        first_capture(output, R"(learned test_loop in .* fastest Some\(.*?\) in (\d+:\d\d\.\d{4}))");
    ASSERT_TRUE(kept.has_value()) << output;
    EXPECT_EQ(*kept, live);
    EXPECT_NE(output.find("finished run 1 in " + live + " "), std::string::npos) << output;
}

}  // namespace scenario_runs
