#pragma once
// What every scenario run of the tests shares: the game started as a player
// would start it, with a private display, settings folder and home, its run
// watched for progress, and its end judged by its status and its verdict
// lines in order.

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/tests/support/child_process.hpp"

namespace scenario_runs {

namespace fs = std::filesystem;

// What the run's settings folder holds when the game starts.
enum class StartSettings {
    // Nothing: the game's first start on this computer.
    fresh,
    // Every setting its default but the sun's shadows, off. The shadow maps
    // are a third of a frame drawn in software, and no run's verdict looks
    // at them; the picture tests draw them.
    shadows_off,
    // As a player on a slow machine plays: the low graphics tier's settings
    // (pretty mode, shadows, window size, frame cap). Only for runs whose
    // verdicts do not depend on the picture.
    low_tier,
};

// The shared clock's rate of the runs whose length is their scenario's
// ticks (--clock-rate). A frame steps at most 40 ticks times the rate, so at
// any rate a game drawing 5 frames a second keeps the clock's pace, and a
// slower machine only makes the run longer: the ticks and what they do are
// the same at every rate.
// The runs judged on what the ticks did: finishes, the host's check of them,
// replays, what the recordings and the key scripts drove.
inline constexpr const char* TICKS_CLOCK_RATE = "16";
// The runs that also judge what the frames showed while the car moved: a
// lap's chase frames, and a 4 s effect's HUD lines, 800 ticks that at this
// rate span at least two frames' worth of ticks (320 each at most).
inline constexpr const char* FRAMES_CLOCK_RATE = "8";

struct Played {
    std::string name;                // the scenario's; also its results folder
    std::vector<std::string> where;  // the host mode's options, or the server to join
    std::vector<std::string> extra;  // arguments of this scenario only
    // Patterns the run's verdict lines ("[TEST] ...", "[ASSERT:...] ...",
    // "[RESULT] ...") must match, one each, in order, and no other such line.
    std::vector<std::string> lines;
    int status = 0;
    std::vector<std::string> environment = {};  // more of the game's environment ("NAME=value")
    // The settings file the game starts with (see StartSettings).
    StartSettings start = StartSettings::shadows_off;
};

std::string environment_or(const char* name, const std::string& otherwise);

// The "[TEST] ", "[ASSERT:...] " and "[RESULT] " lines of a run, in order.
std::vector<std::string> verdict_lines(const std::string& output);

// The first capture of `pattern` in `output`, if it matches anywhere.
std::optional<std::string> first_capture(const std::string& output, const std::string& pattern);

std::string read_file(const fs::path& path);

// The verdict lines of a pass: the scenario loaded, one passing line per
// pattern of `asserted`, in order, and the result.
std::vector<std::string> passing(const std::string& name, const std::vector<std::string>& asserted);

// The scenario's own folder under the results, fresh: its output, debug
// output, settings folder and home.
fs::path fresh_results(const std::string& name);

std::vector<std::string> private_environment(const fs::path& results);

// A game run's outer bound, its --exit-after (SCENARIO_EXIT_AFTER, which
// each entry states in CMakeLists.txt).
std::chrono::seconds game_bound();
// How much longer than the game a room server of the run's own may run
// (the game is stopped 30 s past its bound, CTest the entry 60 s past it).
inline constexpr std::chrono::seconds SERVER_OUTLIVES_GAME{45};

// The game as the scenarios start it, from the checkout.
common::testing::ChildRun game_run(const Played& played, const fs::path& results);

// The end of a game's run: its status and its verdict lines in order.
void check_end(const Played& played, const common::testing::ChildRun& run,
               const common::testing::ChildEnd& end);

// A game folder of the run's own under `results`: the game itself (linked
// where the file system allows it, else copied) beside a data/ that holds
// what the download ships: no tracks, none of a source tree's marks.
fs::path game_folder(const fs::path& results);

// Waits, at most `limit`, until `path` holds a match of `pattern`; its capture.
std::optional<std::string> await_in_file(const fs::path& path, const std::string& pattern,
                                         std::chrono::seconds limit);

// A room server of the run's own, on loopback at a port the system chose,
// read from its log.
struct ServerRun {
    common::testing::ChildRun run;
    std::promise<pid_t> told;
    std::future<common::testing::ChildEnd> end;
    pid_t pid = 0;
    std::optional<std::string> port;  // none: it logged none within a minute
};

// Starts velarkin-server with `arguments` in `folder`, its log under
// `results`, and waits (a minute at most) for the port it bound.
std::unique_ptr<ServerRun> start_server(const std::vector<std::string>& arguments, const fs::path& folder,
                                        const fs::path& results);

class ScenarioRun : public ::testing::Test {
protected:
    void SetUp() override;
};

}  // namespace scenario_runs
