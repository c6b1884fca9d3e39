// The update step's own duties on a clock that moves only when the test
// says: the running time, the PERF and heartbeat lines, --exit-after and
// the debounced settings save.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/app/exit_after.hpp"
#include "client/app/game.hpp"
#include "client/app/upkeep.hpp"
#include "client/scenario/runner.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/log.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace client::app {
namespace {

using client::testing::ManualClock;
using client::testing::ScopedHome;

struct UpkeepLog {
    struct Line {
        common::log::Level level;
        std::string text;
    };
    std::vector<Line> lines;

    UpkeepLog() {
        common::log::set_test_sink(
            [](std::string_view, common::log::Level level, std::string_view message, void* user) {
                static_cast<UpkeepLog*>(user)->lines.push_back({level, std::string(message)});
            },
            this);
    }
    ~UpkeepLog() { common::log::set_test_sink(nullptr, nullptr); }
    std::vector<std::string> starting(std::string_view prefix) const {
        std::vector<std::string> found;
        for (const Line& line : lines)
            if (line.text.starts_with(prefix)) found.push_back(line.text);
        return found;
    }
};

struct ProcessEnded {
    int status;
};

class Upkeep : public ::testing::Test {
protected:
    Upkeep() { config.no_update = true; }

    std::unique_ptr<Game> make() {
        GameHooks hooks;
        hooks.monotonic = clock.reader();
        hooks.exit_process = [](int status) { throw ProcessEnded{status}; };
        auto game = Game::create(config, std::nullopt, std::move(hooks));
        // Loading writes the settings back once; the tests count their own.
        std::filesystem::remove(settings_file());
        return game;
    }

    kelvane_impl::engine::PluginContext context(float dt) {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                dt);
    }

    std::filesystem::path settings_file() const { return home.settings() / "settings.json"; }

    // One step of the duties in the update's order, as far as they are this
    // file's; true when it wrote the settings (the file is taken away again).
    bool step(Game& game, float dt) {
        auto c = context(dt);
        client::app::advance_now(game.now, game.saving, game.state,
                                 game.session ? &game.session->backdrop : nullptr, dt);
        client::app::perf_lines(
            game.frame_records.perf, game.frame_records.frame_driver, game.config.gpu_profile,
            {name(game.state), client::session::view_of(game.session), game.hooks.monotonic}, c, dt);
        client::app::exit_after(client::app::game_records(game), client::app::Now{game.now},
                                client::app::StartedAt{game.started_at});
        game.carry_out(c);
        if (game.saving.due(game.now))
            client::net::save_settings(client::testing::settings_records(game), game.now);
        const bool wrote = std::filesystem::is_regular_file(settings_file());
        if (wrote) std::filesystem::remove(settings_file());
        return wrote;
    }

    ScopedHome home;
    ManualClock clock;
    ClientConfig config;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
};

TEST_F(Upkeep, PerfLineAfterAWholeSecondOfStepsAndAHeartbeatEveryFifth) {
    struct Case {
        float dt;
        int steps_per_line;
    };
    // 120 steps of 1/120 s (as 32-bit floats) sum to just below 1, as do 60
    // of 1/60 s: the line comes one step later, and the count restarts at 0.
    for (const Case c : {Case{1.0f / 120.0f, 121}, Case{1.0f / 60.0f, 61}}) {
        auto game = make();
        UpkeepLog log;
        std::vector<int> perf_at;
        std::vector<int> heartbeat_at;
        for (int i = 1; i <= c.steps_per_line * 10; ++i) {
            const std::size_t perf_before = log.starting("PERF frame").size();
            const std::size_t beats_before = log.starting("heartbeat").size();
            step(*game, c.dt);
            if (log.starting("PERF frame").size() > perf_before) perf_at.push_back(i);
            if (log.starting("heartbeat").size() > beats_before) heartbeat_at.push_back(i);
        }
        ASSERT_EQ(perf_at.size(), 10u) << c.dt;
        for (std::size_t k = 0; k < perf_at.size(); ++k)
            EXPECT_EQ(perf_at[k], c.steps_per_line * static_cast<int>(k + 1)) << c.dt;
        EXPECT_EQ(heartbeat_at, (std::vector<int>{c.steps_per_line * 5, c.steps_per_line * 10})) << c.dt;
        EXPECT_EQ(game->frame_records.perf.lines, 10u);
        for (const auto& line : log.lines) {
            if (line.text.starts_with("PERF")) {
                EXPECT_EQ(line.level, common::log::Level::warn);
            }
            if (line.text.starts_with("heartbeat")) {
                EXPECT_EQ(line.level, common::log::Level::info);
            }
        }
        EXPECT_EQ(log.starting("heartbeat")[0],
                  "heartbeat: state MainMenu, 0 fps, run tick 0, acked 0, 0.0 s since last packet");
    }
}

TEST_F(Upkeep, PerfLineText) {
    struct Case {
        client::app::PerfCounters perf;
        std::string text;
    };
    client::app::PerfCounters busy;
    busy.frame_ms = 16.6666f;
    busy.fps = 60.0f;
    busy.worst_shown_ms = 33.38f;
    busy.hitches_shown = 2;
    busy.physics_ms = 0.125f;
    busy.physics_ticks = 3;
    busy.draw_ms = 4.5f;
    busy.gpu_ms = 2.25f;
    busy.ui_ms = 0.5f;
    busy.plugin_ms = 1.0f;
    busy.draws = 412;
    busy.triangles = 123456;
    busy.load = 1.25f;
    for (const Case& c : std::vector<Case>{
             {client::app::PerfCounters{},
              "PERF frame 0.0 ms (0 fps) worst 0.0 ms, 0 hitches | physics 0.00 ms x0 | draw 0.00 ms | gpu "
              "0.00 ms | ui 0.00 ms | plugin 0.00 ms | 0 draws 0 tris | load n/a"},
             {busy,
              "PERF frame 16.7 ms (60 fps) worst 33.4 ms, 2 hitches | physics 0.12 ms x3 | draw 4.50 ms | "
              "gpu "
              "2.25 ms | ui 0.50 ms | plugin 1.00 ms | 412 draws 123456 tris | load 1.2"},
         })
        EXPECT_EQ(client::app::perf_line(c.perf), c.text);
}

TEST_F(Upkeep, FpsFromTheFrameTimeAndWorstAndHitchesStartOver) {
    auto game = make();
    UpkeepLog log;
    game->frame_records.perf.frame_ms = 20.0f;
    game->frame_records.perf.worst_ms = 45.0f;
    game->frame_records.perf.hitches = 4;
    for (int i = 0; i < 61; ++i) step(*game, 1.0f / 60.0f);
    EXPECT_EQ(game->frame_records.perf.fps, 50.0f);
    EXPECT_EQ(game->frame_records.perf.worst_shown_ms, 45.0f);
    EXPECT_EQ(game->frame_records.perf.hitches_shown, 4u);
    EXPECT_EQ(game->frame_records.perf.worst_ms, 0.0f);
    EXPECT_EQ(game->frame_records.perf.hitches, 0u);
    ASSERT_EQ(log.starting("PERF frame").size(), 1u);
    EXPECT_TRUE(
        log.starting("PERF frame")[0].starts_with("PERF frame 20.0 ms (50 fps) worst 45.0 ms, 4 hitches"))
        << log.starting("PERF frame")[0];
}

TEST_F(Upkeep, LoadAverageIsTheFirstNumber) {
    struct Case {
        std::string_view text;
        std::optional<float> load;
    };
    for (const Case& c : std::vector<Case>{
             {"0.52 0.58 0.59 1/1234 5678\n", 0.52f},
             {"3 1 1 1/1 1", 3.0f},
             {"", std::nullopt},
             {"busy 0.5", std::nullopt},
             {"0.5x 0.1", std::nullopt},
         })
        EXPECT_EQ(client::app::load_average_of(c.text), c.load) << c.text;
    // This machine's own, as the once-a-second line reads it.
    const std::optional<float> load = client::app::load_average();
    ASSERT_TRUE(load.has_value());
    EXPECT_GE(*load, 0.0f);
}

TEST_F(Upkeep, RunningTimeStandsInTheMenuOverAKeptSession) {
    struct Case {
        GameState state;
        std::optional<bool> session_is_backdrop;  // none: no session
        bool moves;
    };
    for (const Case& c : std::vector<Case>{
             {GameState::MainMenu, std::nullopt, true},
             {GameState::MainMenu, true, true},
             {GameState::MainMenu, false, false},
             {GameState::Playing, false, true},
             {GameState::Loading, false, true},
         }) {
        auto game = make();
        game->state = c.state;
        if (c.session_is_backdrop) {
            game->session.emplace();
            game->session->backdrop.on = *c.session_is_backdrop;
        }
        game->now = 262144.0;  // where a 32-bit float stops moving by 1/120 s
        step(*game, 1.0f / 120.0f);
        EXPECT_EQ(game->now > 262144.0, c.moves) << static_cast<int>(c.state);
        game->session.reset();
    }
}

// Under a software rasteriser a frame takes about 0.6 s and the engine steps
// at most four 1/120 s steps of it: the running time falls to a twentieth
// of real time, the scenarios' timelines keep real time from the start.
TEST_F(Upkeep, ScenarioTimelinesKeepRealTimeWhereTheRunningTimeFallsBehind) {
    auto game = make();
    EXPECT_EQ(client::scenario::timeline_clock(game->hooks.monotonic(), game->started_at), 0.0f);
    for (int frame = 0; frame < 100; ++frame) {
        clock.advance(0.6);
        for (int k = 0; k < 4; ++k) step(*game, 1.0f / 120.0f);
    }
    EXPECT_NEAR(game->now, 100 * 4 / 120.0, 1e-3);
    EXPECT_NEAR(client::scenario::timeline_clock(game->hooks.monotonic(), game->started_at), 60.0f, 1e-3f);
}

TEST_F(Upkeep, ExitAfterTable) {
    struct Case {
        std::optional<float> limit;
        float elapsed;
        bool scenario;
        bool verdict;
        ExitAfter due;
    };
    for (const Case& c : std::vector<Case>{
             {std::nullopt, 1e6f, false, false, ExitAfter::KeepRunning},
             {20.0f, 19.99f, false, false, ExitAfter::KeepRunning},
             {20.0f, 20.0f, false, false, ExitAfter::Done},
             {20.0f, 20.0f, true, true, ExitAfter::Done},
             {20.0f, 25.0f, true, false, ExitAfter::Timeout},
             {20.0f, 19.0f, true, false, ExitAfter::KeepRunning},
         })
        EXPECT_EQ(client::app::exit_after_due(c.limit, c.elapsed, c.scenario, c.verdict), c.due)
            << c.elapsed << " " << c.scenario << c.verdict;
}

TEST_F(Upkeep, ExitAfterFlushesTheSettingsAndEndsWithZero) {
    config.exit_after = 20.0f;
    auto game = make();
    UpkeepLog log;
    game->saving.changed(game->settings, game->menus.status_line, game->now);
    clock.advance(19.9);
    EXPECT_FALSE(step(*game, 0.001f)) << "nothing is due yet";
    clock.advance(0.1);
    try {
        step(*game, 0.001f);
        ADD_FAILURE() << "the game went on past --exit-after";
    } catch (const ProcessEnded& ended) {
        EXPECT_EQ(ended.status, 0);
    }
    EXPECT_EQ(log.starting("exit-after"), std::vector<std::string>{"exit-after 20 s reached"});
    EXPECT_TRUE(std::filesystem::exists(settings_file())) << "the pending change is written before the end";
    EXPECT_FALSE(game->saving.dirty);
}

TEST_F(Upkeep, ExitAfterWithoutAVerdictIsATimeout) {
    config.exit_after = 5.0f;
    auto game = make();
    game->scenario.emplace(*::client::scenario::get_scenario("idle"));
    clock.advance(5.0);
    ::testing::internal::CaptureStdout();
    try {
        step(*game, 0.001f);
        ADD_FAILURE() << "the scenario went on past --exit-after";
    } catch (const ProcessEnded& ended) {
        EXPECT_EQ(ended.status, 2);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[TEST] idle TIMEOUT\n");
}

TEST_F(Upkeep, TenChangesApartAreWrittenOnceAfterTheLast) {
    auto game = make();
    std::vector<double> written_at;
    int changes = 0;
    // Steps of 0.05 s: a change on every second step for ten changes, then
    // quiet for two seconds.
    for (int i = 0; i < 60; ++i) {
        if (i % 2 == 0 && changes < 10) {
            game->saving.changed(game->settings, game->menus.status_line, game->now);
            ++changes;
            EXPECT_EQ(game->menus.status_line, "Saving...");
        }
        if (step(*game, 0.05f)) written_at.push_back(game->now);
    }
    ASSERT_EQ(written_at.size(), 1u);
    // The tenth change came at now = 0.9; the write is the first step at or
    // past 1.6.
    EXPECT_NEAR(written_at[0], 1.6, 0.051);
    EXPECT_GE(written_at[0], 0.9 + 0.7 - 1e-6);
    EXPECT_EQ(game->menus.status_line, "Saved on this computer. Sign in to keep it on your account.");
    EXPECT_GT(game->settings.updated_at, 1'600'000'000u);
}

TEST_F(Upkeep, AChangeInTheMenuOverAKeptSessionIsWrittenThoughTheRunningTimeStands) {
    auto game = make();
    game->state = GameState::MainMenu;
    game->session.emplace();
    game->now = 30.0;
    game->saving.changed(game->settings, game->menus.status_line, game->now);
    int steps = 0;
    while (steps < 200 && !step(*game, 0.05f)) ++steps;
    EXPECT_EQ(steps, 13) << "written on the 14th step of 0.05 s, the first at or past 0.7 s";
    EXPECT_EQ(game->now, 30.0) << "the running time stood in the menu";
    EXPECT_FALSE(game->saving.dirty);
    game->session.reset();
}

TEST_F(Upkeep, FlushWritesOnlyWhatIsMarked) {
    auto game = make();
    client::net::flush_settings(client::testing::settings_records(*game), game->now);
    EXPECT_FALSE(std::filesystem::exists(settings_file())) << "nothing changed, nothing written";
    game->saving.changed(game->settings, game->menus.status_line, game->now);
    client::net::flush_settings(client::testing::settings_records(*game), game->now);
    EXPECT_TRUE(std::filesystem::exists(settings_file()));
    std::filesystem::remove(settings_file());
    client::net::flush_settings(client::testing::settings_records(*game), game->now);
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(Upkeep, SignedInTheAccountsAnswerSetsTheStatus) {
    auto game = make();
    game->account_records.account.token = "token";
    game->saving.changed(game->settings, game->menus.status_line, game->now);
    client::net::flush_settings(client::testing::settings_records(*game), game->now);
    EXPECT_EQ(game->menus.status_line, "Saving...");
}

TEST_F(Upkeep, AFailedWriteIsTriedAgainFiveSecondsLater) {
    auto game = make();
    UpkeepLog log;
    // A folder holds the settings file's place: nothing can be written there.
    std::filesystem::create_directories(settings_file() / "in the way");
    game->saving.changed(game->settings, game->menus.status_line, game->now);
    for (int i = 0; i < 8; ++i) step(*game, 0.1f);  // now 0.8: the write is due and fails
    EXPECT_TRUE(game->saving.dirty) << "the change is kept";
    EXPECT_NEAR(game->saving.save_at, 0.7 + 5.0, 0.11);
    EXPECT_NE(game->menus.status_line, "Saved on this computer. Sign in to keep it on your account.");
    EXPECT_FALSE(log.lines.empty());

    std::filesystem::remove_all(settings_file());
    bool wrote = false;
    int steps = 0;
    while (!wrote && steps < 100) {
        wrote = step(*game, 0.1f);
        ++steps;
    }
    ASSERT_TRUE(wrote);
    EXPECT_GE(game->now, game->saving.save_at - 1e-9);
    EXPECT_NEAR(game->now, 0.7 + 5.0 + 0.1, 0.21);
    EXPECT_FALSE(game->saving.dirty);
}

}  // namespace
}  // namespace client::app
