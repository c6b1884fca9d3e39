// The frame's fixed-step loop on an injected clock, and the player's tick on
// test_loop: ticks due per frame and their cap, the start hold, a scripted
// throttle moving the car, restarts, and a finished run's replay that drives
// to the same finish again.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "client/session/frame/frame_driver.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/log.hpp"
#include "game/tests/race/golden_race.hpp"
#include "game/wire/version.hpp"

namespace client::session::frame {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using game::race::Phase;
using game::race::RunState;
using game::sim::Controls;
using game::sim::car::CarParams;

// A clock that stands still until the test moves it.
struct FakeClock {
    Instant at{std::chrono::seconds(1000)};
    kelvane_impl::engine::LoopClock loop() {
        return {[this] { return at; }, [this](std::chrono::nanoseconds d) { at += d; }};
    }
};

TEST(FrameDriverLoop, RunsTheDueTicksUpToTheirCap) {
    struct Case {
        const char* what;
        std::uint32_t rate;
        std::chrono::nanoseconds step;  // how far the clock moves after the first frame
        std::uint32_t ticks;
        std::chrono::nanoseconds anchor_moved;
        float fraction;
    };
    const std::vector<Case> cases = {
        {"a 1 s stall at rate 1 drops the backlog past 40", 1, 1s, 40, 1s, 0.0f},
        {"one tick of time runs one", 1, 5ms, 1, 5ms, 0.0f},
        {"a tick and a half keeps the half", 1, 7'500us, 1, 5ms, 0.5f},
        {"rate 3 caps at 120", 3, 1s, 120, 1s, 0.0f},
        {"rate 3 ticks every 5/3 ms", 3, 10ms, 6, 10ms, 0.0f},
        {"no time, no tick", 1, 0ns, 0, 0ns, 0.0f},
        {"a clock going back runs none", 1, -50ms, 0, 0ns, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        FrameDriver driver;
        driver.clock = clock.loop();
        std::uint32_t ran = 0;
        EXPECT_EQ(driver.run_due(c.rate, false, [&] { ++ran; }), 0u);  // the first frame sets the anchor
        const Instant start = *driver.tick_anchor;
        clock.at += c.step;
        EXPECT_EQ(driver.run_due(c.rate, false, [&] { ++ran; }), c.ticks);
        EXPECT_EQ(ran, c.ticks);
        EXPECT_EQ(driver.physics_ticks, c.ticks);
        EXPECT_EQ(*driver.tick_anchor - start, c.anchor_moved);
        EXPECT_NEAR(driver.tick_fraction, c.fraction, 1e-3f);
    }
}

TEST(FrameDriverLoop, AHoldRunsNothingAndTimeHeldIsNeverCaughtUp) {
    FakeClock clock;
    FrameDriver driver;
    driver.clock = clock.loop();
    std::uint32_t ran = 0;
    for (int frame = 0; frame < 10; ++frame) {
        clock.at += 100ms;
        EXPECT_EQ(driver.run_due(1, true, [&] { ++ran; }), 0u);
        EXPECT_EQ(*driver.tick_anchor, clock.at);
        EXPECT_EQ(driver.tick_fraction, 0.0f);
    }
    clock.at += 10ms;
    EXPECT_EQ(driver.run_due(1, false, [&] { ++ran; }), 2u);
    EXPECT_EQ(ran, 2u);
}

// The first frame after a hold runs the ticks since the hold's end, not since
// the last frame held: a slow frame before it would date the run's start,
// and so its finish, that much early. Never earlier than the last frame held,
// nor more than half a second of game time before the frame that runs them.
TEST(FrameDriverLoop, TheFirstTickAfterAHoldIsDatedAtTheHoldsEnd) {
    struct Case {
        const char* what;
        std::uint32_t rate;
        std::chrono::nanoseconds gap;  // from the last frame held to the next
        double ended_ago_s;            // when the hold ended, before the next frame
        double lead_ticks;             // game time the frame accounts for, in ticks
    };
    const std::vector<Case> cases = {
        {"at full speed the ticks since the end", 1, 16ms, 0.0102, 2.04},
        {"a hold that ends on the frame runs none", 1, 16ms, 0.0, 0.0},
        {"a slow frame runs only what came after the end", 1, 400ms, 0.0512, 10.24},
        {"an end before the last frame held counts from that frame", 1, 20ms, 3.0, 4.0},
        {"at rate 8 a 1 s frame leads by at most 62.5 ms", 8, 1s, 0.9, 100.0},
        {"at rate 1 that bound is 0.5 s, past the frame's cap of 40", 1, 1s, 0.9, 40.0},
        {"not known: from the last frame held, within the bound", 8, 30ms,
         std::numeric_limits<double>::infinity(), 48.0},
        {"a clock that went back runs none", 1, -5ms, 0.010, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        FrameDriver driver;
        driver.clock = clock.loop();
        std::uint32_t ran = 0;
        for (int frame = 0; frame < 3; ++frame) {
            clock.at += 100ms;
            EXPECT_EQ(driver.run_due(c.rate, true, [&] { ++ran; }), 0u);
        }
        clock.at += c.gap;
        driver.run_due(
            c.rate, false, [&] { ++ran; }, std::nullopt, c.ended_ago_s);
        // What ran and the part of the next tick drawn between: the lead.
        EXPECT_NEAR(static_cast<double>(ran) + driver.tick_fraction, c.lead_ticks, 0.01);
        // Only the first frame after the hold looks back to its end; the
        // next runs what real time calls for.
        const double carried = driver.tick_fraction;
        ran = 0;
        clock.at += 10ms;
        driver.run_due(
            c.rate, false, [&] { ++ran; }, std::nullopt, 5.0);
        EXPECT_NEAR(static_cast<double>(ran) + driver.tick_fraction, carried + 2.0 * c.rate, 0.01);
    }
}

// Paced by the client's clock, the ticks follow the update steps however far
// the wall clock moved; a change of clock starts the anchor afresh.
TEST(FrameDriverLoop, PacedByTheClientsClockTheWallClockIsNotCaughtUp) {
    struct Case {
        const char* what;
        std::chrono::nanoseconds wall;       // how far the wall clock moves each frame
        double client;                       // s the client's clock moves each frame
        std::array<std::uint32_t, 2> ticks;  // run in the two frames after the first
    };
    const std::vector<Case> cases = {
        {"four update steps of a 4 fps frame run what they step, the rest carried",
         250ms,
         4.0 / 120.0,
         {6, 7}},
        {"a frame at full speed runs what real time calls for", 8ms, 1.0 / 120.0, {1, 2}},
        {"a frame with no update step runs none", 1s, 0.0, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        FrameDriver driver;
        driver.clock = clock.loop();
        double client = 10.0;
        std::uint32_t ran = 0;
        EXPECT_EQ(driver.run_due(
                      1, false, [&] { ++ran; }, client_instant(client)),
                  0u);
        for (const std::uint32_t ticks : c.ticks) {
            clock.at += c.wall;
            client += c.client;
            EXPECT_EQ(driver.run_due(
                          1, false, [&] { ++ran; }, client_instant(client)),
                      ticks);
        }
        EXPECT_EQ(ran, c.ticks[0] + c.ticks[1]);
    }
    // Back on the wall clock, the time since the last frame is not the
    // race's: the first frame only sets the anchor.
    FakeClock clock;
    FrameDriver driver;
    driver.clock = clock.loop();
    std::uint32_t ran = 0;
    driver.run_due(
        1, false, [&] { ++ran; }, client_instant(5.0));
    driver.run_due(
        1, false, [&] { ++ran; }, client_instant(5.012));
    EXPECT_EQ(ran, 2u);
    clock.at += 1s;
    EXPECT_EQ(driver.run_due(1, false, [&] { ++ran; }), 0u);
    clock.at += 11ms;
    EXPECT_EQ(driver.run_due(1, false, [&] { ++ran; }), 2u);
    // And back on the client's clock, its first frame only sets the anchor.
    EXPECT_EQ(driver.run_due(
                  1, false, [&] { ++ran; }, client_instant(9.0)),
              0u);
    EXPECT_EQ(driver.run_due(
                  1, false, [&] { ++ran; }, client_instant(9.016)),
              3u);
}

// What one tick did to the player's run.
enum class TickOutcome : std::uint8_t { Stepped, StartOver, Finished };

// The player's tick as the game's tick runs it for a solo run: the restart
// rules on the sampled controls' wire form, the input recorded, then the
// tick's step; a restart or a broken car starts over.
TickOutcome tick_player(const CarParams& params, const game::track::Track& track, RunState& run,
                        std::vector<game::wire::WireInput>& inputs, Controls sampled) {
    game::wire::WireInput wire = sampled.to_wire();
    if (apply_restart_rules(wire, std::nullopt, run.phase, run.ticks) == RestartPress::StartOver)
        return TickOutcome::StartOver;
    inputs.push_back(wire);
    const bool had_finished = run.phase == Phase::Finished;
    if (step_runs(params, track, {&run, wire.decode()}, {}, {}).player) return TickOutcome::StartOver;
    if (!had_finished && run.phase == Phase::Finished) return TickOutcome::Finished;
    return TickOutcome::Stepped;
}

// The controls whose wire form is `wire`, as a scripted driver would hold them.
Controls controls_of(const game::wire::WireInput& wire) {
    const game::sim::CarInput in = wire.decode();
    Controls c;
    c.steer = static_cast<float>(in.steer.to_f64());
    c.throttle = static_cast<float>(in.throttle.to_f64());
    c.brake = static_cast<float>(in.brake.to_f64());
    c.clutch = static_cast<float>(in.clutch.to_f64());
    c.handbrake = static_cast<float>(in.handbrake.to_f64());
    c.shift_up = in.shift_up;
    c.shift_down = in.shift_down;
    c.flag_3 = in.respawn;
    c.flag_4 = in.restart;
    return c;
}

TEST(PlayerTick, AScriptedThrottleMovesTheCarOnlyOnceTheCountdownIsOver) {
    const CarParams params = CarParams::gt_v10();
    const game::track::Track& track = game::race::golden::test_loop();
    RunState run = RunState::at_start(params, track);
    std::vector<game::wire::WireInput> inputs;
    Controls throttle;
    throttle.throttle = 1.0f;
    const auto start = run.car.position;
    while (run.phase == Phase::Countdown) {
        ASSERT_LT(run.ticks, 1000u) << "the countdown never ended";
        ASSERT_EQ(tick_player(params, track, run, inputs, throttle), TickOutcome::Stepped);
    }
    const auto at_green = run.car.position;
    // The car settles on its springs while it waits, and goes nowhere.
    EXPECT_LT((at_green - start).length().to_f64(), 0.01) << "the car crept during the countdown";
    // It waits in neutral: one press of shift-up puts it in first.
    Controls away = throttle;
    away.shift_up = true;
    ASSERT_EQ(tick_player(params, track, run, inputs, away), TickOutcome::Stepped);
    for (int t = 0; t < 400; ++t)
        ASSERT_EQ(tick_player(params, track, run, inputs, throttle), TickOutcome::Stepped);
    EXPECT_GT((run.car.position - at_green).length().to_f64(), 5.0);
    // On test_loop's flat start straight the car stays on its wheels.
    int touching = 0;
    for (const auto& w : run.car.wheels) touching += w.in_contact ? 1 : 0;
    EXPECT_EQ(touching, 4) << "the car left the road on the start straight";
    EXPECT_EQ(inputs.size(), run.ticks);
    EXPECT_EQ(inputs.back(), throttle.to_wire());
}

TEST(PlayerTick, ARestartCountsOnlyPastTheTenthTick) {
    const CarParams params = CarParams::gt_v10();
    const game::track::Track& track = game::race::golden::test_loop();
    Controls restart;
    restart.flag_4 = true;
    for (const auto& [ticks, outcome] : std::vector<std::pair<std::uint64_t, TickOutcome>>{
             {0, TickOutcome::Stepped}, {10, TickOutcome::Stepped}, {11, TickOutcome::StartOver}}) {
        SCOPED_TRACE(ticks);
        RunState run = RunState::at_start(params, track);
        std::vector<game::wire::WireInput> inputs;
        for (std::uint64_t t = 0; t < ticks; ++t) tick_player(params, track, run, inputs, Controls{});
        EXPECT_EQ(tick_player(params, track, run, inputs, restart), outcome);
        // An ignored restart is not recorded, so the replay never carries one.
        if (outcome == TickOutcome::Stepped)
            EXPECT_EQ(inputs.back(), Controls{}.to_wire());
        else
            EXPECT_EQ(inputs.size(), ticks);
    }
}

TEST(PlayerTick, AFinishedRunsReplayDrivesToTheSameFinish) {
    const CarParams params = CarParams::gt_v10();
    const game::track::Track& track = game::race::golden::test_loop();
    RunState run = RunState::at_start(params, track);
    std::vector<game::wire::WireInput> inputs;
    TickOutcome last = TickOutcome::Stepped;
    for (const game::wire::WireInput& wire : game::race::golden::golden_inputs()) {
        const Controls held = controls_of(wire);
        ASSERT_EQ(held.to_wire(), wire) << "the script's input does not survive its wire form";
        last = tick_player(params, track, run, inputs, held);
        ASSERT_NE(last, TickOutcome::StartOver);
        if (last == TickOutcome::Finished) break;
    }
    ASSERT_EQ(last, TickOutcome::Finished);
    ASSERT_TRUE(run.finish_time);

    client::testing::ScopedHome home;
    const fs::path config = home.root() / "config";
    const auto saved =
        save_finished_replay(config, run, track, inputs, "gt_v10", "Driver", game::wire::build_id(), 1);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(saved->parent_path(), config / "replays");
    EXPECT_EQ(saved->filename(), replay_file_name("test_loop", *run.finish_time, 1));

    const game::race::Replay replay = game::race::Replay::load(*saved);
    EXPECT_EQ(replay.finish, run.finish_time);
    EXPECT_EQ(replay.driver, "Driver");
    const auto again = replay.try_simulate(params, track);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->finish_tick, run.finish_tick);
    EXPECT_EQ(again->finish_time, run.finish_time);
    EXPECT_EQ(again->checkpoint_times, run.checkpoint_times);
}

TEST(PlayerTick, AnUnfinishedRunOrAnUnwritableFolderSavesNothing) {
    const CarParams params = CarParams::gt_v10();
    const game::track::Track& track = game::race::golden::test_loop();
    client::testing::ScopedHome home;
    const RunState fresh = RunState::at_start(params, track);
    EXPECT_FALSE(save_finished_replay(home.root(), fresh, track, {}, "gt_v10", "Driver", "x", 1));

    RunState finished = fresh;
    finished.finish_tick = 300;
    finished.finish_time = game::race::RaceTime::from_ticks(60);
    // A file where the replays folder should be.
    std::ofstream(home.root() / "replays") << "in the way";
    EXPECT_FALSE(save_finished_replay(home.root(), finished, track, {}, "gt_v10", "Driver", "x", 1));
}

TEST(ReplayFileName, NamesTrackTimeAndRun) {
    EXPECT_EQ(replay_file_name("test_loop", game::race::RaceTime{425'012}, 1),
              "test_loop_0m42s5012_1.replay");
    EXPECT_EQ(replay_file_name("hills", game::race::RaceTime{1'234'5678}, 12), "hills_20m34s5678_12.replay");
}

TEST(FrameMeasure, TheHitchThresholdIsTwiceTheCappedPeriodAtLeastTwentyMs) {
    struct Case {
        std::uint32_t cap;
        float threshold_ms;
    };
    for (const Case& c :
         {Case{60, 2000.0f / 60.0f}, Case{30, 2000.0f / 30.0f}, Case{144, 20.0f}, Case{0, 20.0f}})
        EXPECT_FLOAT_EQ(hitch_threshold_ms(c.cap), c.threshold_ms) << c.cap;
}

// The lines the frame driver logs while it lives.
struct MeasureLog {
    std::vector<std::string> lines;
    MeasureLog() {
        common::log::set_test_sink(
            [](std::string_view, common::log::Level, std::string_view message, void* user) {
                static_cast<MeasureLog*>(user)->lines.emplace_back(message);
            },
            this);
    }
    ~MeasureLog() { common::log::set_test_sink(nullptr, nullptr); }
    std::size_t starting(std::string_view start) const {
        return static_cast<std::size_t>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); }));
    }
};

TEST(FrameMeasure, GapsAreSmoothedAndHitchesCountedButLoggedOnceAQuarterSecond) {
    MeasureLog log;
    FakeClock clock;
    FrameDriver driver;
    driver.clock = clock.loop();
    const auto frame = [&](std::chrono::nanoseconds gap) {
        clock.at += gap;
        driver.measure_frame(60, CheckFrame::StartOver, 2.0f, [] { return std::optional<float>(1.5f); });
    };
    frame(0ns);  // the first frame measures nothing
    EXPECT_EQ(driver.frame_ms, 0.0f);
    frame(30ms);  // below 33.3 ms at a cap of 60
    EXPECT_EQ(driver.hitches, 0u);
    EXPECT_NEAR(driver.frame_ms, 30.0f, 1e-3f);
    frame(40ms);
    frame(100ms);  // a second hitch 0.1 s after the first
    EXPECT_EQ(driver.hitches, 2u);
    EXPECT_EQ(log.starting("HITCH"), 1u);
    EXPECT_EQ(log.starting("HITCH 40 ms between frames: physics 0.0 ms x0, draw 2.0 ms, elsewhere 38 ms"),
              1u);
    EXPECT_EQ(log.starting("HITCH"), log.lines.size());
    EXPECT_NEAR(driver.frame_ms, 0.1f * 100.0f + 0.9f * (0.1f * 40.0f + 0.9f * 30.0f), 1e-3f);
    EXPECT_NEAR(driver.worst_ms, 100.0f, 1e-3f);
    frame(250ms);  // past a quarter second after the logged one: logged again
    EXPECT_EQ(driver.hitches, 3u);
    EXPECT_EQ(log.starting("HITCH"), 2u);
    EXPECT_TRUE(log.lines.back().ends_with("load 1.5"));
    // The first frame measures no gap: a driver started afresh logs nothing.
    FrameDriver fresh;
    fresh.clock = clock.loop();
    EXPECT_FALSE(fresh.measure_frame(60, CheckFrame::StartOver, 0.0f, {}));
    EXPECT_EQ(fresh.hitches, 0u);
}

TEST(RaceClosed, TheRunsTimeIsTakenBackToWhenTheRoomsRaceRanOut) {
    using game::wire::messages::RoomPhase;
    struct Case {
        const char* what;
        RoomPhase phase;
        std::uint64_t phase_left_ms;
        std::uint64_t now_ms;  // the room state arrived at 10 000
        std::optional<std::uint64_t> closed_ticks;
    };
    const std::vector<Case> cases = {
        {"the race still runs", RoomPhase::Race, 5000, 14'999, std::nullopt},
        {"it ran out just now", RoomPhase::Race, 5000, 15'000, 2000},
        {"it ran out 1.5 s ago", RoomPhase::Race, 5000, 16'500, 1700},
        {"an overrun longer than the run", RoomPhase::Race, 0, 30'000, 0},
        {"a clock behind the room's state", RoomPhase::Race, 0, 9'000, 2000},
        {"the results", RoomPhase::Results, 60'000, 10'500, 2000},
        {"the grid", RoomPhase::Grid, 0, 99'000, std::nullopt},
        {"driving freely", RoomPhase::FreeDrive, 0, 99'000, std::nullopt},
    };
    for (const Case& c : cases) {
        game::wire::messages::RoomState room;
        room.phase = c.phase;
        room.phase_left_ms = c.phase_left_ms;
        const auto closed =
            race_closed_time(room, game::race::GameMs{10'000}, game::race::GameMs{c.now_ms}, 2000);
        ASSERT_EQ(closed.has_value(), c.closed_ticks.has_value()) << c.what;
        if (c.closed_ticks) {
            EXPECT_EQ(*closed, game::race::RaceTime::from_ticks(*c.closed_ticks)) << c.what;
        }
    }
}

TEST(FrameMeasure, TheGraphicsCheckWarmsUpThreeSecondsThenTakesThreeHundredSamples) {
    struct Case {
        const char* what;
        std::chrono::nanoseconds gap;
        bool slow;
    };
    for (const Case& c : {Case{"25 ms is not slow", 25ms, false}, Case{"30 ms is", 30ms, true}}) {
        MeasureLog log;
        FakeClock clock;
        FrameDriver driver;
        driver.clock = clock.loop();
        driver.graphics_check.armed = true;
        const auto frame = [&](CheckFrame check) {
            clock.at += c.gap;
            driver.measure_frame(0, check, 0.0f, {});
        };
        frame(CheckFrame::Sample);  // the first frame measures no gap
        // Play in between starts the warm-up over.
        for (int f = 0; f < 50; ++f) frame(CheckFrame::Sample);
        frame(CheckFrame::StartOver);
        EXPECT_EQ(driver.graphics_check.warmup_ms, 0.0f) << c.what;
        int frames = 0;
        while (driver.graphics_check.warmup_ms < CHECK_WARMUP_MS) {
            ASSERT_LT(++frames, 1000) << c.what;
            frame(CheckFrame::Sample);
        }
        EXPECT_TRUE(driver.graphics_check.samples.empty()) << c.what;
        for (std::size_t f = 0; f + 1 < CHECK_SAMPLES; ++f) frame(CheckFrame::Sample);
        EXPECT_TRUE(driver.graphics_check.armed) << c.what << ": one sample short";
        EXPECT_EQ(driver.graphics_check.samples.size(), CHECK_SAMPLES - 1) << c.what;
        frame(CheckFrame::Sample);
        EXPECT_FALSE(driver.graphics_check.armed) << c.what;
        EXPECT_TRUE(driver.graphics_check.samples.empty()) << c.what;
        EXPECT_EQ(driver.graphics_check.slow, c.slow) << c.what;
        EXPECT_EQ(log.starting("graphics check: the menu drew its median frame in"), 1u) << c.what;
        if (c.slow) {
            EXPECT_NEAR(driver.graphics_check.median_menu_ms, 30.0f, 1e-3f) << c.what;
        }
        frame(CheckFrame::Sample);  // disarmed: nothing more
        EXPECT_TRUE(driver.graphics_check.samples.empty()) << c.what;
    }
}

}  // namespace
}  // namespace client::session::frame
