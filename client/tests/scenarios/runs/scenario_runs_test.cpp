// The game plays a scenario to its verdict as a player would start it: host
// mode on test_loop, a port of the system's choosing, a private display, a
// settings folder and home of its own. The run must end by itself with
// status 0 and print the scenario's verdict lines in order; the port it
// connected to is the one its host server bound, on loopback. A room server
// killed under a scenario ends it with the connection error and status 3.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <regex>
#include <string>
#include <vector>

#include "client/tests/scenarios/runs/run_support.hpp"
#include "common/tests/support/child_process.hpp"
#include "common/tests/support/source_dir.hpp"

namespace scenario_runs {

const std::vector<std::string> HOST_ON_TEST_LOOP{"--host-map", "data/maps/test_loop/map.glb", "--host-port",
                                                 "0"};

// Plays the scenario in host mode; returns the run's output for checks of its own.
std::string play(const Played& played) {
    const fs::path results = fresh_results(played.name);
    const common::testing::ChildRun run = game_run(played, results);
    const common::testing::ChildEnd end = common::testing::run_child(run);
    check_end(played, run, end);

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

TEST_F(ScenarioRun, Idle) {
    play({"idle",
          HOST_ON_TEST_LOOP,
          {"--clock-rate", TICKS_CLOCK_RATE},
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
    const std::string output = play({"lap", HOST_ON_TEST_LOOP, {"--clock-rate", FRAMES_CLOCK_RATE}, lines});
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

// The surfaces loop, learned afresh (some drivers of the pool finish it
// clean): the lap throws dust and debris off the loose stretches, lays marks
// on every one of them, sprays in the ford and shows the overdrive pad's
// notice.
TEST_F(ScenarioRun, WheelEffects) {
    const std::vector<std::string> lines{
        R"(\[TEST\] Loading scenario: wheel_effects \(lap the surfaces track: .*\))",
        R"(\[ASSERT:PASS\] Connected: true)",
        R"(\[ASSERT:PASS\] CheckpointsAtLeast: 3 >= 3)",
        R"(\[ASSERT:PASS\] NoDivergence: diverged=false)",
        R"(\[ASSERT:PASS\] WheelEffects: at least 10 of each wanted, short: \[\]\. Made: .*)",
        R"(\[ASSERT:PASS\] WadingSpray: \d+ particles of spray thrown up in water, at least 10 wanted\. Made: .*)",
        R"(\[ASSERT:PASS\] EffectExplained: wanted "OVERDRIVE" over "60% more engine power for 4 s", the HUD )"
        R"(showed \{.*\})",
        R"(\[ASSERT:PASS\] TyreMarks: at least 2 m on each wanted surface, short: \[\])",
        R"(\[RESULT\] PASS)",
        R"(\[TEST\] wheel_effects PASSED)"};
    const std::string output = play({"wheel_effects",
                                     {"--host-map", "data/maps/_tests/surfaces/map.glb", "--host-port", "0"},
                                     {"--clock-rate", FRAMES_CLOCK_RATE},
                                     lines});
    EXPECT_TRUE(first_capture(
        output, R"(learned surfaces in [0-9.]+ s on route '[^']*': fastest (.*? in \d+:\d\d\.\d{4}))"))
        << output;
}

// The river road, learned afresh: the line takes the car over the log jam
// and the barge to the finish, which the host server confirms.
TEST_F(ScenarioRun, PiecesRiver) {
    std::vector<std::string> lines{
        R"(\[TEST\] Loading scenario: pieces_river \(follow the racing line over .*\))"};
    for (const char* kind : {"Connected", "CheckpointsAtLeast", "Finished", "ServerVerified", "NoDivergence"})
        lines.push_back(std::string(R"(\[ASSERT:PASS\] )") + kind + ": .*");
    lines.push_back(R"(\[RESULT\] PASS)");
    lines.push_back(R"(\[TEST\] pieces_river PASSED)");
    play({"pieces_river",
          {"--host-map", "data/maps/_tests/pieces_river/map.glb", "--host-port", "0"},
          {"--clock-rate", TICKS_CLOCK_RATE},
          lines});
}

// A room server of its own, on a port the system chose, read from its log;
// killed once the game plays on it. The game gives up on the silent server
// with its connection-error line and status 3.
TEST_F(ScenarioRun, LapLostServer) {
    const fs::path results = fresh_results("lap_lost_server");
    const std::unique_ptr<ServerRun> server =
        start_server({"--map", "data/maps/test_loop/map.glb", "--port", "0"}, VELARKIN_SOURCE_DIR, results);
    ASSERT_NE(server->pid, 0) << "the room server did not start: " << server->end.get().output;
    const pid_t pid = server->pid;
    if (!server->port) {
        ::kill(pid, SIGKILL);
        FAIL() << "the room server logged no port within 60 s: " << server->end.get().output;
    }
    const std::string port = *server->port;

    const Played played{
        "lap",
        {"--server", "127.0.0.1:" + port},
        {},
        {R"(\[TEST\] Loading scenario: lap \(.*\))", R"(\[TEST\] lap CONNECTION ERROR: server timed out)"},
        3};
    common::testing::ChildRun game = game_run(played, results);
    std::future<common::testing::ChildEnd> game_end =
        std::async(std::launch::async, [&game] { return common::testing::run_child(game); });
    const bool playing =
        await_in_file(game.log, R"((playing on 'test_loop'))", std::chrono::seconds(90)).has_value();
    ::kill(pid, SIGKILL);
    EXPECT_EQ(server->end.get().signal, SIGKILL);
    const common::testing::ChildEnd end = game_end.get();
    EXPECT_TRUE(playing) << "the game never played on the server: " << end.output;
    check_end(played, game, end);
    EXPECT_NE(end.output.find("connecting to 127.0.0.1:" + port + " "), std::string::npos) << end.output;
}

// A fresh install with one of the files the game reads while it runs taken
// out: in a game folder of its own (the game beside a data/ that holds no
// source tree's marks), the game stops before any verdict, names the file
// and ends with 1. A HUD font is read as the window's graphics come up; the
// car's shader when the first track is drawn, here the hosted test_loop.
TEST_F(ScenarioRun, FreshInstallMissing) {
    struct Case {
        std::string missing;  // under the game folder
        bool hosts_test_loop;
    };
    const std::vector<Case> cases = {
        {"data/fonts/Exo2-SemiBold.ttf", false},
        {"data/shaders/car.ron", true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.missing);
        const fs::path results =
            fresh_results("fresh_install_missing/" + fs::path(k.missing).filename().string());
        const fs::path game = game_folder(results);
        if (k.hosts_test_loop) {
            fs::create_directories(game / "data/maps");
            fs::copy(fs::path(VELARKIN_SOURCE_DIR) / "data/maps/test_loop", game / "data/maps/test_loop",
                     fs::copy_options::recursive);
        }
        ASSERT_TRUE(fs::remove(game / k.missing)) << k.missing << " is not in the data folder";

        const Played played{"fresh_install_missing",
                            k.hosts_test_loop ? HOST_ON_TEST_LOOP : std::vector<std::string>{},
                            {},
                            {R"(\[TEST\] Loading scenario: fresh_install_missing \(.*\))"},
                            1,
                            {},
                            StartSettings::fresh};  // a first start: no settings file yet
        common::testing::ChildRun run = game_run(played, results);
        run.program = game / "velarkin";
        run.folder = game;
        const common::testing::ChildEnd end = common::testing::run_child(run);
        check_end(played, run, end);
        const auto panic = first_capture(end.output, R"((\[PANIC\] .*))");
        ASSERT_TRUE(panic.has_value()) << end.output;
        EXPECT_NE(panic->find("cannot read " + k.missing + ": "), std::string::npos) << *panic;
        // The game folder is the run's own: gone once judged, the game with it.
        std::error_code ignored;
        fs::remove_all(game, ignored);
    }
}

// Without a display the game renders the car's sound of the lap scenario's
// drive to a WAV file and ends with 0: 30,240 ticks (the scenario's 30,000
// and the 1.2 s tail) of 240 stereo frames, never restarting the run.
TEST_F(ScenarioRun, RenderAudioLap) {
    const fs::path results = fresh_results("render_audio_lap");
    const fs::path wav = results / "lap.wav";
    common::testing::ChildRun run;
    run.program =
        environment_or("VELARKIN_GAME", (fs::path(VELARKIN_SOURCE_DIR) / "build/velarkin").string());
    run.arguments = {"--render-audio", wav.string(), "--test-scenario", "lap"};
    run.environment = private_environment(results);
    run.removed = {"DISPLAY", "WAYLAND_DISPLAY"};
    run.folder = VELARKIN_SOURCE_DIR;
    run.log = results / "output.log";
    run.stall_limit = std::chrono::minutes(1);
    run.limit = std::chrono::seconds(std::stoi(environment_or("SCENARIO_EXIT_AFTER", "120")));
    const common::testing::ChildEnd end = common::testing::run_child(run);
    std::cout << "[scenario] render_audio_lap ended in " << end.wall.count() << " s wall; output in "
              << run.log.string() << "\n";
    EXPECT_FALSE(end.stalled || end.out_of_time) << end.output;
    EXPECT_EQ(end.status, 0) << end.output;
    std::error_code missing;
    EXPECT_EQ(fs::file_size(wav, missing), 29'030'444u) << missing.message();
    EXPECT_EQ(end.output.find("restarts its run"), std::string::npos) << end.output;
    EXPECT_NE(
        end.output.find("rendered scenario lap (151.2 s of 'test_loop') to " + wav.string() + ": peak "),
        std::string::npos)
        << end.output;
    fs::remove(wav, missing);  // 29 MB the results need not keep
}

}  // namespace scenario_runs
