// The frame driver in the game: a solo start on test_loop held through its
// settling frames and countdown, a held throttle driving the car once the
// countdown is over, and a finish that leaves its replay in the settings
// folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>

#include <fmt/format.h>
#include <filesystem>
#include <fstream>

#include "client/app/frame.hpp"
#include "client/app/game.hpp"
#include "client/app/session_flow.hpp"
#include "client/app/sound_upkeep.hpp"
#include "client/app/walk_in_game.hpp"
#include "client/audio/ambience/game_ambience.hpp"
#include "client/content/config_dir.hpp"
#include "client/input/pad_play.hpp"
#include "client/life/swarms.hpp"
#include "client/menu/finish_menu/finish_menu.hpp"
#include "client/net/network_client.hpp"
#include "client/scenario/catalogue.hpp"
#include "client/scenario/keys.hpp"
#include "client/scenario/room_facts.hpp"
#include "client/session/camera/aerial_view.hpp"
#include "client/session/car_placement.hpp"
#include "client/session/frame/frame_driver.hpp"
#include "client/session/frame/frame_rows.hpp"
#include "client/session/frame/track_effects.hpp"
#include "client/session/remote/session_remotes.hpp"
#include "client/session/session_flow.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/app/support/frame_placing.hpp"
#include "client/tests/support/game_data.hpp"
#include "common/log.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/race/tick.hpp"
#include "game/tests/race/golden_race.hpp"
#include "game/wire/car_state_hash.hpp"
#include "kelvane-impl/engine/executor.hpp"
#include "kelvane-impl/scene/camera/camera.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"

#include <tbb/global_control.h>

namespace client::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FrameLog {
public:
    FrameLog() { common::log::set_test_sink(&FrameLog::keep, this); }
    ~FrameLog() { common::log::set_test_sink(nullptr, nullptr); }
    bool has_prefix(std::string_view start) const {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.starts_with(start); });
    }
    std::vector<std::string> lines;

private:
    static void keep(std::string_view, common::log::Level, std::string_view message, void* user) {
        static_cast<FrameLog*>(user)->lines.emplace_back(message);
    }
};

// A solo game on test_loop, windowless, its frame clock and running time
// moved only by the test.
class FrameDriving : public ::testing::Test {
protected:
    FrameDriving() : before_(fs::current_path()) {
        const fs::path work = home_.root() / "work";
        fs::create_directories(work / "data/maps/test_loop");
        fs::copy_file(fs::path(common::testing::source_dir()) / "data/maps/test_loop/map.glb",
                      work / "data/maps/test_loop/map.glb");
        client::testing::link_game_data(work);
        fs::current_path(work);
        campaign_ = {{"0001", "test_loop", "Test Loop"}};
        config.no_update = true;
        config.no_sound = true;
    }
    ~FrameDriving() override { fs::current_path(before_); }

    // The game in its main menu, no track behind it.
    std::unique_ptr<Game> open() {
        GameHooks hooks;
        hooks.exit_process = [](int status) { FAIL() << "the game ended with " << status; };
        auto game = Game::create(config, std::nullopt, std::move(hooks));
        game->session_records.campaign = campaign_;
        auto c = context();
        EXPECT_TRUE(game->init(std::nullopt, c).has_value());
        game->frame_records.graphics_ready = true;
        game->frame_records.frame_driver.clock = {[this] { return at_; },
                                                  [this](std::chrono::nanoseconds d) { at_ += d; }};
        return game;
    }

    std::unique_ptr<Game> start() { return start(open()); }

    std::unique_ptr<Game> start(std::unique_ptr<Game> game) {
        auto c = context();
        game->start_solo(c, 0);
        for (int i = 0; i < 50 && game->state == GameState::Loading; ++i) {
            game->frame_records.loading_frames = 2;
            auto step = context();
            EXPECT_TRUE(game->update(step).has_value());
        }
        EXPECT_EQ(game->state, GameState::Playing);
        return game;
    }

    // One drawn frame `seconds` after the last, on both clocks.
    std::uint32_t frame(Game& game, double seconds) { return frame(game, seconds, seconds); }
    // One drawn frame `wall` seconds after the last, the update steps having
    // moved the client's clock `client` seconds.
    std::uint32_t frame(Game& game, double wall, double client) {
        at_ += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(wall));
        game.now += client;
        auto c = context();
        EXPECT_TRUE(game.before_rendering(c).has_value());
        return game.frame_records.frame_driver.physics_ticks;
    }

    kelvane_impl::engine::PluginContext context() {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                1.0f / 120.0f);
    }

    client::testing::ScopedHome home_;
    ClientConfig config;
    client::testing::WindowlessScene stand_in;
    client::testing::FakeTrackFiles files;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
    kelvane_impl::engine::Instant at_{std::chrono::hours(2)};

    std::vector<session::CampaignMap> campaign_ = session::campaign_maps();  // the game's campaign list

private:
    fs::path before_;
};

TEST_F(FrameDriving, TheStartHoldsTheRunThenAHeldThrottleDrivesIt) {
    auto game = start();
    ASSERT_TRUE(game->session && game->session->run);
    session::Session& s = *game->session;
    const double countdown = s.this_run.countdown.until;
    EXPECT_EQ(game->frame_records.settle_frames, 2);
    game->inputs.input.held.insert(client::settings::Action::Throttle);

    // The settling frames tick nothing, and the countdown starts after them.
    EXPECT_EQ(frame(*game, 0.1), 0u);
    EXPECT_EQ(frame(*game, 0.1), 0u);
    EXPECT_EQ(game->frame_records.settle_frames, 0);
    EXPECT_NEAR(s.this_run.countdown.until, countdown + 0.2, 1e-9);

    // The countdown holds the run still however much time passes.
    int frames = 0;
    while (game->now + 0.25 < s.this_run.countdown.until) {
        ASSERT_LT(++frames, 100);
        EXPECT_EQ(frame(*game, 0.25), 0u);
    }
    ASSERT_TRUE(s.run);
    EXPECT_EQ(s.run->ticks, 0u);
    EXPECT_TRUE(s.this_run.inputs.empty());

    // The first frame after the hold runs the ticks since the countdown's
    // end, not since the last frame it held; from there on 0.1 s a frame is
    // 20 ticks: the run's own countdown of 240 ticks, then about 400 on the
    // throttle.
    const auto start = s.run->car.position;
    const std::uint32_t first = frame(*game, 0.1);
    const double since_end = (game->now - s.this_run.countdown.until) / 0.005;
    ASSERT_GT(since_end, 0.0);
    ASSERT_LT(since_end, 20.0);
    EXPECT_NEAR(first + game->frame_records.frame_driver.tick_fraction, since_end, 0.01);
    for (int f = 1; f < 32; ++f) ASSERT_EQ(frame(*game, 0.1), 20u) << "frame " << f;
    EXPECT_EQ(s.run->ticks, first + 620u);
    EXPECT_EQ(s.run->phase, game::race::Phase::Racing);
    EXPECT_EQ(s.this_run.inputs.size(), first + 620u);
    EXPECT_GT((s.run->car.position - start).length().to_f64(), 5.0);
    EXPECT_EQ(s.this_run.inputs.back().bytes[2], 255) << "full throttle on the wire";

    // A stalled frame runs at most 40 ticks.
    EXPECT_EQ(frame(*game, 2.0), 40u);
    EXPECT_EQ(s.run->ticks, first + 660u);
}

TEST_F(FrameDriving, ThrottleInTheStartHoldRevsTheGridPreviewWhileTheRunWaits) {
    auto game = start();
    session::Session& s = *game->session;
    frame(*game, 0.1);
    frame(*game, 0.1);
    ASSERT_TRUE(s.this_run.countdown.grid_preview) << "the hold makes the preview";
    const double idle = s.this_run.countdown.grid_preview->run.car.engine.omega.to_f64();
    game->inputs.input.held.insert(client::settings::Action::Throttle);
    for (int f = 0; f < 4; ++f) EXPECT_EQ(frame(*game, 0.1), 0u);
    ASSERT_TRUE(s.this_run.countdown.grid_preview);
    EXPECT_GT(s.this_run.countdown.grid_preview->run.car.engine.omega.to_f64(), idle * 1.5)
        << "the waiting engine revs";
    EXPECT_EQ(s.run->ticks, 0u);
    EXPECT_TRUE(s.this_run.inputs.empty());
    EXPECT_EQ(s.this_run.countdown.grid_preview->run.phase, game::race::Phase::Countdown);

    // The hold over, the preview goes on through the run's own countdown and
    // is dropped once the run races.
    for (int f = 0; f < 100 && s.this_run.countdown.until > game->now; ++f) frame(*game, 0.1);
    ASSERT_LE(s.this_run.countdown.until, game->now);
    frame(*game, 0.1);
    EXPECT_EQ(s.run->phase, game::race::Phase::Countdown);
    EXPECT_TRUE(s.this_run.countdown.grid_preview);
    for (int f = 0; f < 20 && s.run->phase == game::race::Phase::Countdown; ++f) frame(*game, 0.1);
    EXPECT_EQ(s.run->phase, game::race::Phase::Racing);
    EXPECT_FALSE(s.this_run.countdown.grid_preview);
}

TEST_F(FrameDriving, TheBackdropRunDrivesItsRecordingInTheAerialViewAndStartsAgain3sAfterItsEnd) {
    auto game = start();
    session::Session& s = *game->session;
    game->frame_records.settle_frames = 0;
    s.this_run.countdown.until = 0.0;
    ASSERT_TRUE(s.drawing.aerial_view);
    const std::vector<game::wire::WireInput> script = game::race::golden::golden_inputs();
    s.backdrop.inputs = std::vector<game::wire::WireInput>(script.begin(), script.begin() + 300);
    s.run->phase = game::race::Phase::Finished;
    s.drawing.aerial_view->view = client::session::camera::VIEW_AERIAL;

    game->tick();
    ASSERT_TRUE(s.backdrop.run) << "the finish in the aerial view shows the recording";
    EXPECT_EQ(s.backdrop.run->ticks, 1u);
    EXPECT_GT(game->session_records.backdrop.shown_ear.rpm, 0.0f) << "its car is heard";
    for (int t = 1; t < 300; ++t) game->tick();
    EXPECT_EQ(s.backdrop.end_tick, 300u);
    for (int t = 300; t < 899; ++t) game->tick();
    ASSERT_TRUE(s.backdrop.run);
    EXPECT_EQ(s.backdrop.run->ticks, 899u) << "it stands 3 s after its end";
    game->tick();
    ASSERT_TRUE(s.backdrop.run);
    EXPECT_EQ(s.backdrop.run->ticks, 0u) << "then it starts from the line";
    EXPECT_FALSE(s.backdrop.end_tick);

    s.drawing.aerial_view->view = client::session::camera::VIEW_CAR;
    game->tick();
    EXPECT_FALSE(s.backdrop.run) << "the car's own view drops it";
}

TEST_F(FrameDriving, AFinishSavesTheReplayUnderTheSettingsFolder) {
    FrameLog log;
    auto game = start();
    session::Session& s = *game->session;
    // Take the run to one tick short of the golden lap's finish, as the
    // player would have driven it: each tick is taken on a copy, and the one
    // that crosses the line is left to the frames below.
    const game::sim::car::CarParams& params = game->tuning.car_params;
    const std::vector<game::wire::WireInput> script = game::race::golden::golden_inputs();
    bool crossed = false;
    for (const auto& wire : script) {
        game::race::RunState next = *s.run;
        ASSERT_FALSE(game::race::tick(params, *s.track, next, wire.decode()));
        crossed = next.finish_tick.has_value();
        if (crossed) break;
        *s.run = std::move(next);
        s.this_run.inputs.push_back(wire);
    }
    ASSERT_TRUE(crossed) << "the golden script does not reach the finish";
    game->frame_records.settle_frames = 0;
    s.this_run.countdown.until = 0.0;
    game->inputs.input.held.insert(client::settings::Action::Throttle);
    frame(*game, 0.0);
    for (int f = 0; f < 10 && !s.run->finish_time; ++f) frame(*game, 0.005);
    ASSERT_TRUE(s.run->finish_time) << "the last tick did not cross the line";

    EXPECT_TRUE(
        log.has_prefix(fmt::format("finished run 1 in {} on race tick {} (0 respawns)",
                                   game::race::format_time(*s.run->finish_time), s.run->racing_ticks)));
    ASSERT_EQ(s.this_run.saved_run, 1u);
    const fs::path file = client::content::config_dir() / "replays" /
                          client::session::frame::replay_file_name("test_loop", *s.run->finish_time, 1);
    ASSERT_TRUE(fs::exists(file)) << file;
    const game::race::Replay replay = game::race::Replay::load(file);
    EXPECT_EQ(replay.inputs, s.this_run.inputs);
    EXPECT_EQ(replay.car, "gt_v10");
    const auto again = replay.try_simulate(params, *s.track);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->finish_time, s.run->finish_time);
    EXPECT_EQ(again->finish_tick, s.run->finish_tick);
    EXPECT_EQ(again->checkpoint_times, s.run->checkpoint_times);
}

// Ready to tick at once: no settling frames, no countdown hold.
void skip_the_hold(Game& game) {
    game.frame_records.settle_frames = 0;
    game.session->this_run.countdown.until = 0.0;
}

TEST_F(FrameDriving, RestartsFollowTheRunsAgeAndTheRoomsPhase) {
    using game::wire::messages::RoomPhase;
    struct Case {
        const char* what;
        std::optional<RoomPhase> room;
        std::uint64_t ticks_before;  // ticks driven before the press
        std::uint32_t run_after;
        std::uint8_t flags_recorded;  // of the pressed tick's input; 0xff: none recorded
        bool notice;
    };
    const Case cases[] = {
        {"solo at tick 10", std::nullopt, 10, 1, 0, false},
        {"solo at tick 11", std::nullopt, 11, 2, 0xff, false},
        {"a room's race, racing", RoomPhase::Race, 300, 1, 1u << 5, true},
        {"a room's grid", RoomPhase::Grid, 300, 1, 0, false},
        {"a room's results", RoomPhase::Results, 300, 1, 0, false},
        {"a room driving freely", RoomPhase::FreeDrive, 300, 2, 0xff, false},
    };
    for (const Case& c : cases) {
        FrameLog log;
        auto game = start();
        session::Session& s = *game->session;
        skip_the_hold(*game);
        if (c.room) {
            game::wire::messages::RoomState room;
            room.phase = *c.room;
            s.room.room_state = std::pair{room, game::race::GameMs{0}};
        }
        for (std::uint64_t t = 0; t < c.ticks_before; ++t) game->tick();
        ASSERT_EQ(s.run->ticks, c.ticks_before) << c.what;
        game->inputs.input.pressed.insert(client::settings::Action::Restart);
        game->tick();
        EXPECT_EQ(s.own.number, c.run_after) << c.what;
        if (c.flags_recorded == 0xff) {
            EXPECT_TRUE(s.this_run.inputs.empty()) << c.what << ": the new run recorded the pressed tick";
            EXPECT_TRUE(log.has_prefix("run 2 from the start")) << c.what;
        } else {
            ASSERT_EQ(s.this_run.inputs.size(), c.ticks_before + 1) << c.what;
            EXPECT_EQ(s.this_run.inputs.back().bytes[6], c.flags_recorded) << c.what;
            EXPECT_FALSE(log.has_prefix("run 2 from the start")) << c.what;
        }
        EXPECT_EQ(s.notices.text == "Back to the start: the race clock keeps running", c.notice) << c.what;
        if (c.notice) {
            EXPECT_DOUBLE_EQ(s.notices.until, game->now + 3.0) << c.what;
        }
    }
}

// The rounds room's walk drives a recording behind the parked driver, which
// sets no flag: the Restart the walk presses as a player would still
// reaches the room's race, which refuses it. The car sent back to the start
// is then driven by the recording again, after the hold, from its green
// light, along its recorded line through every checkpoint to the finish.
TEST_F(FrameDriving, TheRoomWalksRestartPressIsRefusedByTheRoomsRace) {
    auto game = start();
    session::Session& s = *game->session;
    skip_the_hold(*game);
    game->scenario.emplace(*client::scenario::get_scenario("rounds_room"));
    game->scenario->walk_replay =
        game::race::Replay::load(fs::path(common::testing::source_dir()) / "data/maps/test_loop/gold.replay");
    const game::race::Replay& gold = *game->scenario->walk_replay;
    game::wire::messages::RoomState room;
    room.phase = game::wire::messages::RoomPhase::Race;
    s.room.room_state = std::pair{room, game::race::GameMs{0}};
    s.room.my_race = 0;
    for (int t = 0; t < 300; ++t) game->tick();
    ASSERT_EQ(s.run->phase, game::race::Phase::Racing);
    const std::uint64_t raced = s.run->racing_ticks;
    game->inputs.input.press_action(client::settings::Action::Restart);
    game->tick();
    EXPECT_EQ(s.notices.text, "Back to the start: the race clock keeps running");
    EXPECT_EQ(game->scenario->facts.room.restarts_refused, 1u);
    EXPECT_EQ(s.own.number, 1u) << "the room's race is not started over";

    for (int t = 0; t < 4000 && s.run && s.run->phase != game::race::Phase::Finished; ++t) game->tick();
    ASSERT_TRUE(s.run);
    ASSERT_EQ(s.run->phase, game::race::Phase::Finished)
        << "passed " << std::count(s.run->passed.begin(), s.run->passed.end(), true);
    EXPECT_EQ(s.own.number, 1u);
    // The recording's time, the ticks raced before the press and the 0.6 s hold.
    ASSERT_TRUE(s.run->finish_time && gold.finish);
    EXPECT_EQ(s.run->finish_time->units, gold.finish->units + (raced + 120) * 50);
    const auto of = static_cast<std::uint32_t>(s.track->checkpoints.size());
    EXPECT_EQ(game->scenario->facts.room.checkpoints,
              (std::vector<client::scenario::RaceCheckpoints>{{0, of, of}}));
}

TEST_F(FrameDriving, AStatusPausesTheTickAndAClosedRaceDrivesIdle) {
    auto game = start();
    session::Session& s = *game->session;
    skip_the_hold(*game);
    game->inputs.input.held.insert(client::settings::Action::Throttle);
    s.room.status = "Connecting to the room";
    game->tick();
    EXPECT_EQ(s.run->ticks, 0u);
    EXPECT_TRUE(s.this_run.inputs.empty());
    s.room.status = "Waiting for the others to finish";
    game->tick();
    ASSERT_EQ(s.this_run.inputs.size(), 1u);
    EXPECT_GT(s.this_run.inputs[0].bytes[2], 0) << "the held throttle";
    s.this_run.race_closed_at = game::race::RaceTime{};
    game->tick();
    ASSERT_EQ(s.this_run.inputs.size(), 2u);
    EXPECT_EQ(s.this_run.inputs[1], game::wire::WireInput{}) << "a closed race gets idle input";
    EXPECT_EQ(s.run->ticks, 2u);
}

TEST_F(FrameDriving, AGhostAskingToStartOverIsDroppedAndThePlayerGoesOn) {
    auto game = start();
    session::Session& s = *game->session;
    skip_the_hold(*game);
    std::vector<game::wire::WireInput> recording(5);
    recording[3].bytes[6] = client::session::frame::RESTART_BIT;
    s.ghosts.run.emplace(
        session::GhostRun{game::race::RunState::at_start(game->tuning.car_params, *s.track), {}, {}, {}, 3});
    s.ghosts.run->inputs = recording;
    for (int t = 0; t < 3; ++t) game->tick();
    ASSERT_TRUE(s.ghosts.run);
    EXPECT_EQ(s.ghosts.run->run.ticks, 3u);
    game->tick();
    EXPECT_FALSE(s.ghosts.run);
    EXPECT_EQ(s.own.number, 1u);
    EXPECT_EQ(s.run->ticks, 4u);
}

// The committed golden lap: its finish and the car's hash after every tick.
struct GoldenLap {
    std::uint64_t finish_tick = 0;
    std::uint64_t finish_units = 0;
    std::vector<std::uint64_t> chain;
};

GoldenLap golden_lap() {
    GoldenLap lap;
    std::ifstream in(fs::path(common::testing::source_dir()) / "game/tests/golden/race_test_loop_chain.txt");
    std::string key;
    while (in >> key) {
        if (key == "finish_tick") {
            in >> lap.finish_tick;
        } else if (key == "finish_time") {
            in >> lap.finish_units;
        } else if (key == "split") {
            in >> key;
        } else {
            lap.chain.push_back(std::stoull(key, nullptr, 16));
        }
    }
    return lap;
}

TEST_F(FrameDriving, AWatchedReplayEndsAtTheGoldenFinishOnOneAndFourThreads) {
    const GoldenLap lap = golden_lap();
    ASSERT_FALSE(lap.chain.empty()) << "no golden chain";
    for (const int threads : {1, 4}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(threads));
        auto game = start();
        game->session_records.watch_replay = game::race::Replay::load(
            fs::path(common::testing::source_dir()) / "game/tests/golden/race_test_loop.replay");
        session::Session& s = *game->session;
        skip_the_hold(*game);
        // The same lap as the ghost, so the fork-join steps two runs.
        s.ghosts.run.emplace(session::GhostRun{
            game::race::RunState::at_start(game->tuning.car_params, *s.track), {}, {}, {}, 3});
        s.ghosts.run->inputs = game->session_records.watch_replay->inputs;
        const std::size_t most = game->session_records.watch_replay->inputs.size() + 10;
        for (std::size_t t = 0; t < most && !s.run->finish_tick; ++t) game->tick();
        ASSERT_TRUE(s.run->finish_tick) << threads << " threads";
        EXPECT_EQ(*s.run->finish_tick, lap.finish_tick) << threads << " threads";
        EXPECT_EQ(s.run->finish_time->units, lap.finish_units) << threads << " threads";
        ASSERT_LE(s.run->ticks, lap.chain.size());
        EXPECT_EQ(game::wire::hash_car_state(s.run->car), lap.chain[s.run->ticks - 1])
            << threads << " threads";
        ASSERT_TRUE(s.ghosts.run);
        EXPECT_EQ(game::wire::hash_car_state(s.ghosts.run->run.car), lap.chain[s.run->ticks - 1])
            << threads << " threads";
        EXPECT_EQ(s.this_run.inputs,
                  std::vector<game::wire::WireInput>(game->session_records.watch_replay->inputs.begin(),
                                                     game->session_records.watch_replay->inputs.begin() +
                                                         static_cast<std::ptrdiff_t>(s.run->ticks)));
    }
}

}  // namespace
}  // namespace client::app

namespace client::app {
namespace {

// The pause key as the window hands it over, and the update step that acts on it.
void press_escape(Game& game, kelvane_impl::engine::PluginContext& context) {
    game.inputs.input.key(game.settings, "Escape", true);
    EXPECT_TRUE(game.update(context).has_value());
}

// A scenario that judges nothing while the test steps it.
void run_scenario(Game& game, client::scenario::KeyScript keys = nullptr) {
    client::scenario::Scenario scripted;
    scripted.name = "walks";
    scripted.ticks = 1'000'000'000;
    scripted.keys = keys;
    game.scenario.emplace(scripted);
}

// The room-menus walk's step in play, on the game's records.
void pause_walk(Game& game) {
    client::scenario::room_menus_pause(
        *game.scenario, client::session::view_of(*game.session), game.inputs.input,
        {game.session_records.campaign, static_cast<std::uint8_t>(game.room_link.mode), game.menus.votes,
         game.now});
}

TEST_F(FrameDriving, ThePauseMenuWalkStepsRaceAgainstToThePickAndGoesBackToTheRace) {
    constexpr std::array<std::string_view, 6> ORDER = {"own", "author", "gold", "silver", "bronze", "record"};
    const auto order = [&](std::string_view v) {
        return std::find(ORDER.begin(), ORDER.end(), v) - ORDER.begin();
    };
    struct Case {
        const char* from;
        const char* pick;
    };
    for (const Case& k : {Case{"own", "record"}, Case{"record", "own"}, Case{"gold", "gold"}}) {
        SCOPED_TRACE(std::string(k.from) + " to " + k.pick);
        auto game = start();
        skip_the_hold(*game);
        run_scenario(*game);
        game->settings.race_against = k.from;
        game->scenario->facts.race_against_picks = {k.pick};
        auto c = context();
        press_escape(*game, c);
        ASSERT_EQ(game->state, GameState::MainMenu);
        std::vector<std::string> values{k.from};
        for (int update = 0; update < 40 && !game->scenario->facts.race_against_picks.empty(); ++update) {
            auto step = context();
            client::scenario::race_against_walk(client::app::menu_walk(client::app::game_records(*game)));
            game->carry_out(step);
            client::scenario::race_against_answered(&*game->scenario, game->settings,
                                                    game->state == GameState::Playing);
            if (game->settings.race_against != values.back()) values.push_back(game->settings.race_against);
        }
        EXPECT_TRUE(game->scenario->facts.race_against_picks.empty())
            << "the walk never got back to the race";
        EXPECT_EQ(game->state, GameState::Playing);
        EXPECT_EQ(game->settings.race_against, k.pick);
        EXPECT_EQ(game->scenario->facts.race_against_set, std::vector<std::string>{k.pick});
        EXPECT_EQ(game->scenario->race_against_stage, 0u);
        // One step at a time toward the pick, never round the far end.
        EXPECT_EQ(values.size(), static_cast<std::size_t>(std::abs(order(k.pick) - order(k.from))) + 1);
        for (std::size_t i = 1; i < values.size(); ++i)
            EXPECT_EQ(std::abs(order(values[i]) - order(values[i - 1])), 1) << values[i];
    }
}

TEST_F(FrameDriving, AKeyScriptsGhostPickOpensThePauseMenuInThatUpdate) {
    auto game = start();
    skip_the_hold(*game);
    run_scenario(*game, [](client::scenario::Keyboard& k) {
        if (k.step != 0) return;
        k.pick_ghost = "record";
        k.next();
    });
    auto c = context();
    ASSERT_TRUE(game->update(c).has_value());
    EXPECT_EQ(game->state, GameState::MainMenu) << "the pause menu opens for the pick";
    EXPECT_EQ(game->scenario->facts.race_against_picks, std::vector<std::string>{"record"});
    EXPECT_EQ(game->scenario->key_step, 1u);
    EXPECT_FALSE(game->scenario->facts.walk_done);
}

TEST_F(FrameDriving, AKeyScriptsFinishMenuKeyIsDroppedBeforeTheFinish) {
    auto game = start();
    skip_the_hold(*game);
    run_scenario(*game, [](client::scenario::Keyboard& k) {
        k.menu_keys.push_back(client::menu::MenuKey::Enter);
        k.done = true;
    });
    // A finish menu left up from an earlier finish: the run now racing takes no keys of it.
    game->menus.finish_menu = client::menu::finish_menu::FinishMenu::for_watch(
        0, client::menu::finish_menu::RatingState::NotRated, 0.0f);
    const std::uint32_t run = game->session->own.number;
    auto c = context();
    ASSERT_TRUE(game->update(c).has_value());
    EXPECT_EQ(game->session->own.number, run);
    EXPECT_TRUE(game->menus.finish_menu.has_value()) << "the key never reached it";
    EXPECT_TRUE(game->scenario->facts.walk_done) << "the script's done is taken";
}

// The finish menu takes a script's key only over a finished run seen from
// the chase view: racing, or in the aerial view over the finish, the key is
// dropped and the menu stays as it was.
TEST_F(FrameDriving, AKeyScriptsFinishMenuKeyReachesOnlyTheFinishSeenFromTheCar) {
    struct Case {
        const char* name;
        game::race::Phase phase;
        std::uint32_t view;
        bool taken;
    };
    using client::session::camera::VIEW_AERIAL;
    using client::session::camera::VIEW_CAR;
    for (const Case& k : {Case{"racing", game::race::Phase::Racing, VIEW_CAR, false},
                          Case{"finished, aerial view", game::race::Phase::Finished, VIEW_AERIAL, false},
                          Case{"finished, chase view", game::race::Phase::Finished, VIEW_CAR, true}}) {
        SCOPED_TRACE(k.name);
        auto game = start();
        skip_the_hold(*game);
        run_scenario(*game, [](client::scenario::Keyboard& keys) {
            if (keys.step != 0) return;
            keys.menu_keys.push_back(client::menu::MenuKey::Down);
            keys.next();
        });
        // Opened long enough ago for its keys to count.
        game->menus.finish_menu = client::menu::finish_menu::FinishMenu::for_watch(
            0, client::menu::finish_menu::RatingState::NotRated, static_cast<float>(game->now) - 10.0f);
        game->session->run->phase = k.phase;
        if (game->session->drawing.aerial_view) game->session->drawing.aerial_view->view = k.view;
        ASSERT_TRUE(game->session->drawing.aerial_view || k.view == VIEW_CAR);
        const std::uint32_t before = game->menus.finish_menu->selected;
        auto c = context();
        ASSERT_TRUE(game->update(c).has_value());
        ASSERT_TRUE(game->menus.finish_menu.has_value());
        EXPECT_EQ(game->menus.finish_menu->selected != before, k.taken);
        EXPECT_EQ(game->scenario->key_step, 1u) << "the script ran either way";
    }
}

TEST_F(FrameDriving, TheRoomMenusWalkPausesOnlineAtStageZeroAndAloneAtStageThree) {
    struct Case {
        std::uint32_t stage;
        bool online;
        std::uint64_t racing_ticks;
        bool pauses;
    };
    const std::vector<Case> cases = {
        {0, true, 401, true},   {0, true, 400, false},  {0, false, 5000, false}, {3, false, 201, true},
        {3, false, 200, false}, {3, true, 5000, false}, {2, true, 5000, false},  {4, false, 5000, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(
            fmt::format("stage {}, {}, {} ticks", k.stage, k.online ? "online" : "alone", k.racing_ticks));
        auto game = start();
        run_scenario(*game);
        game->scenario->scenario.assertions = {
            client::scenario::plain(client::scenario::AssertionKind::RoomMenus)};
        game->scenario->facts.room_menus.stage = k.stage;
        if (k.online) {
            auto link = client::net::NetworkClient::connect(game::wire::SocketAddress::v4({127, 0, 0, 1}, 9));
            ASSERT_TRUE(link.has_value());
            game->session->room.net.emplace(std::move(*link));
        }
        game->session->run->phase = game::race::Phase::Racing;
        game->session->run->racing_ticks = k.racing_ticks;
        pause_walk(*game);
        EXPECT_EQ(game->inputs.input.is_held(client::settings::Action::Menu), k.pauses);
        EXPECT_EQ(game->inputs.input.pressed.contains(client::settings::Action::Menu), k.pauses);
        // The finish rows are a room's: never recorded on a track driven alone.
        if (!k.online) {
            EXPECT_FALSE(game->scenario->facts.room_menus.finish_rows);
        }
    }
}

TEST_F(FrameDriving, TheRoomsFinishRowsAreRecordedOnceAndKept) {
    auto game = start();
    run_scenario(*game);
    game->scenario->scenario.assertions = {
        client::scenario::plain(client::scenario::AssertionKind::RoomMenus)};
    auto link = client::net::NetworkClient::connect(game::wire::SocketAddress::v4({127, 0, 0, 1}, 9));
    ASSERT_TRUE(link.has_value());
    game->session->room.net.emplace(std::move(*link));
    pause_walk(*game);
    ASSERT_TRUE(game->scenario->facts.room_menus.finish_rows);
    const std::vector<std::string> first = *game->scenario->facts.room_menus.finish_rows;
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first[0].starts_with("Drive again")) << first[0];
    game->scenario->facts.room_menus.finish_rows->push_back("kept as it was");
    pause_walk(*game);
    EXPECT_EQ(game->scenario->facts.room_menus.finish_rows->back(), "kept as it was");
}

// A scenario that judges the announcer races on the client's clock, on which
// the lines are heard: a frame drawn in 0.25 s whose update stepped four
// times runs the ticks of those four steps, not the wall clock's 40. Other
// scenarios race on the wall clock.
TEST_F(FrameDriving, AScenarioJudgingTheAnnouncerRacesOnTheClientsClock) {
    using client::scenario::AssertionKind;
    struct Case {
        const char* what;
        AssertionKind asserted;
        std::array<std::uint32_t, 2> ticks;  // of the two frames after the first
    };
    const std::vector<Case> cases = {
        {"the announcer judged", AssertionKind::Voice, {6, 7}},
        {"the announcer not judged", AssertionKind::GhostNamed, {40, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto game = start();
        skip_the_hold(*game);
        client::scenario::Scenario scripted;
        scripted.name = "clocks";
        scripted.ticks = 1'000'000'000;
        scripted.assertions = {client::scenario::plain(c.asserted)};
        game->scenario.emplace(scripted);
        EXPECT_EQ(frame(*game, 0.25, 4.0 / 120.0), 0u) << "the first frame sets the anchor";
        for (const std::uint32_t ticks : c.ticks) EXPECT_EQ(frame(*game, 0.25, 4.0 / 120.0), ticks);
        EXPECT_EQ(game->session->run->ticks, std::uint64_t{c.ticks[0]} + c.ticks[1]);
    }
}

TEST_F(FrameDriving, ThePauseKeyHoldsTheRunAndItsTimeAndGoingOnStartsItAgain) {
    auto game = start();
    session::Session& s = *game->session;
    skip_the_hold(*game);
    game->inputs.input.held.insert(client::settings::Action::Throttle);
    for (int f = 0; f < 3; ++f) frame(*game, 0.1);
    frame(*game, 0.1);
    ASSERT_EQ(s.run->ticks, 60u);
    game->inputs.input.pressed.insert(client::settings::Action::Camera);

    auto c = context();
    press_escape(*game, c);
    ASSERT_EQ(game->state, GameState::MainMenu);
    EXPECT_EQ(game->menus.menu.screen, ::client::menu::Screen::Cup)
        << "a campaign track driven alone opens its cup";
    EXPECT_TRUE(game->menus.menu.campaign_opened);
    EXPECT_TRUE(game->inputs.input.held.empty());
    EXPECT_TRUE(game->inputs.input.pressed.empty());

    // In the menu nothing moves: no tick, no running time, no countdown.
    const double now = game->now;
    const double countdown = s.this_run.countdown.until;
    const std::uint32_t hitches = game->frame_records.perf.hitches;
    for (int f = 0; f < 200; ++f) {
        at_ += 10ms;
        client::app::advance_now(game->now, game->saving, game->state,
                                 game->session ? &game->session->backdrop : nullptr, 0.01f);
        auto step = context();
        EXPECT_TRUE(game->before_rendering(step).has_value());
    }
    EXPECT_EQ(s.run->ticks, 60u);
    EXPECT_EQ(game->now, now);
    EXPECT_EQ(s.this_run.countdown.until, countdown);
    EXPECT_EQ(game->frame_records.perf.hitches, hitches);

    // Going on from the menu: the 2 s in it are not driven, the run starts again.
    game->menu_action(::client::menu::act::Resume{}, c);
    ASSERT_EQ(game->state, GameState::Playing);
    EXPECT_TRUE(game->inputs.input.held.empty());
    EXPECT_FALSE(game->frame_records.frame_driver.tick_anchor);
    at_ += 5ms;
    auto step = context();
    EXPECT_TRUE(game->before_rendering(step).has_value());
    EXPECT_EQ(game->frame_records.frame_driver.physics_ticks, 0u) << "the menu's time was caught up";
    EXPECT_EQ(game->frame_records.perf.hitches, hitches)
        << "the menu's frames are measured as frames, not one long gap";
    EXPECT_EQ(s.own.number, 1u);
    frame(*game, 0.005);
    EXPECT_EQ(s.own.number, 2u) << "the run past tick 10 starts again";
}

TEST_F(FrameDriving, GoingOnKeepsAFinishedRunAndAnEarlyRunAndDoesNothingForTheBackdrop) {
    struct Case {
        const char* what;
        std::uint64_t ticks;
        bool finished;
        bool backdrop;
        std::uint32_t run_after;
        GameState state_after;
    };
    const Case cases[] = {
        {"an unfinished run past tick 10", 30, false, false, 2, GameState::Playing},
        {"a run within its first 10 ticks", 5, false, false, 1, GameState::Playing},
        {"a finished run keeps its finish", 30, true, false, 1, GameState::Playing},
        {"the menu's backdrop", 30, false, true, 1, GameState::MainMenu},
    };
    for (const Case& c : cases) {
        auto game = start();
        session::Session& s = *game->session;
        skip_the_hold(*game);
        for (std::uint64_t t = 0; t < c.ticks; ++t) game->tick();
        if (c.finished) s.run->phase = game::race::Phase::Finished;
        game->pause();
        s.backdrop.on = c.backdrop;
        game->resume();
        EXPECT_EQ(game->state, c.state_after) << c.what;
        game->tick();
        EXPECT_EQ(s.own.number, c.run_after) << c.what;
        EXPECT_EQ(s.run->phase == game::race::Phase::Finished, c.finished) << c.what;
    }
}

TEST_F(FrameDriving, PausingATrackOutsideTheCampaignOpensTheRootMenu) {
    auto game = start();
    game->session->identity.campaign_index.reset();
    game->menus.menu.screen = ::client::menu::Screen::Campaign;
    game->pause();
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_EQ(game->menus.menu.screen, ::client::menu::Screen::Root);
}

TEST_F(FrameDriving, TheStickThatPausedMovesNothingInTheMenuUntilLetGo) {
    using client::menu::MenuKey;
    auto game = start();
    client::input::StickRepeat& stick = game->inputs.pad_keep.stick;
    ASSERT_EQ(stick.step(0.0f, 1.0f, 0.016f), MenuKey::Up);
    game->pause();
    EXPECT_FALSE(stick.step(0.0f, 1.0f, 1.0f)) << "held on, it neither presses nor repeats";
    EXPECT_FALSE(stick.step(0.0f, 0.0f, 0.016f));
    EXPECT_EQ(stick.step(0.0f, 1.0f, 0.016f), MenuKey::Up) << "let go and pushed again, it moves the menu";
}

TEST_F(FrameDriving, TheStillMenusFramesAreMeasuredAndATracksFirstFrameMeasuresNotItsLoad) {
    auto game = open();
    ASSERT_EQ(game->state, GameState::MainMenu);
    ASSERT_FALSE(game->session);
    for (int f = 0; f < 4; ++f) frame(*game, 0.016);
    EXPECT_NEAR(game->frame_records.perf.frame_ms, 16.0f, 0.01f)
        << "the menu's PERF line tells its frame rate";
    EXPECT_EQ(game->frame_records.perf.hitches, 0u);

    at_ += std::chrono::seconds(3);  // the track's load, between the menu's last frame and play
    game = start(std::move(game));
    frame(*game, 0.016);
    frame(*game, 0.016);
    EXPECT_EQ(game->frame_records.perf.hitches, 0u) << "the load is not a gap between frames";
    EXPECT_LT(game->frame_records.perf.worst_ms, 20.0f);
}

TEST_F(FrameDriving, LongFramesCountAsHitchesInThePerfCounters) {
    FrameLog log;
    auto game = start();
    skip_the_hold(*game);
    frame(*game, 0.016);
    frame(*game, 0.016);
    EXPECT_EQ(game->frame_records.perf.hitches, 0u);
    frame(*game, 0.05);
    frame(*game, 0.016);
    EXPECT_EQ(game->frame_records.perf.hitches, 1u);
    EXPECT_NEAR(game->frame_records.perf.worst_ms, 50.0f, 0.01f);
    EXPECT_GT(game->frame_records.perf.frame_ms, 16.0f);
    EXPECT_EQ(game->frame_records.perf.physics_ticks, 3u);
    EXPECT_TRUE(log.has_prefix("HITCH 50 ms between frames: physics "));
}

// ---- the other cars of a frame: remote cars, the watched driver, the ghost ----

class FrameCars : public FrameDriving {
protected:
    // A drawn frame of the cars and the camera alone, no ticks.
    void draw(Game& game) {
        client::testing::place_cars_and_camera(game, executor.engine().scenes, 1.0f, 1.0f / 60.0f);
    }

    kelvane_impl::scene::graph::Graph& graph(Game& game) {
        return executor.engine().scenes[*game.scene].graph;
    }

    // A driver the room lists, with a run driven `ticks` ticks from the line
    // by the golden drive, its tick start kept as the stepper keeps it.
    session::RemotePlayer& rival(Game& game, std::uint64_t ticks) {
        game::wire::messages::PlayerInfo info;
        info.id = game::wire::PlayerId{7};
        info.name = "Rival";
        info.flag = "DE";
        game.room_link.room.players.push_back(info);
        session::RemotePlayer& player = game.session->room.remotes[7];
        player.run =
            session::remote::RemoteRun::fresh(game.tuning.car_params, *game.session->track, 1, 0, at_);
        session::remote::RemoteRun& r = *player.run;
        const std::vector<game::wire::WireInput> inputs = game::race::golden::golden_inputs();
        EXPECT_GE(inputs.size(), ticks);
        for (std::uint64_t t = 0; t < std::min<std::uint64_t>(ticks, inputs.size()); ++t) {
            r.previous = session::remote::TickStart::of(r.run);
            EXPECT_FALSE(
                game::race::tick(game.tuning.car_params, *game.session->track, r.run, inputs[t].decode()));
        }
        r.position = static_cast<double>(r.run.ticks);
        r.anchor = at_;
        return player;
    }

    static glm::vec3 vec(const game::sim::Vec3& v) {
        return {static_cast<float>(v.x.to_f64()), static_cast<float>(v.y.to_f64()),
                static_cast<float>(v.z.to_f64())};
    }
};

// The map's ambient life as the track load hands it over: hologram groups,
// a flock of starlings and a fishing fleet, `at` metres from the map's origin.
client::life::Swarms& give_life(Game& game, kelvane_impl::scene::graph::Graph& graph, glm::vec3 at) {
    namespace sc = ::game::scenery;
    const client::scene::MapNodes& nodes = *game.session->drawing.map_nodes;
    client::session::MapExtras& extras = *game.session->drawing.map_extras;
    std::vector<client::life::PlacedSwarm> placed{
        {sc::Holograms{12, 80.0f}, 3, at},
        {sc::Murmuration{50, 40.0f}, 1, at + glm::vec3(0, 100, 0)},
        {sc::Fleet{sc::Vessel::Fishing, 3, 50, 5, 1, 0, false}, 4, at},
    };
    extras.swarms = std::make_shared<client::life::Swarms>(
        client::life::Swarms::make(graph, nodes.root, std::move(placed), {}));
    return *extras.swarms;
}

TEST_F(FrameCars, TheHologramsTakeTheFollowedCarAndTheGroundUnderThem) {
    auto game = start();
    const glm::vec3 car = vec(game->session->run->car.position);
    const glm::vec3 origin = car + glm::vec3(0, 60, 300);
    client::life::Holograms& group = give_life(*game, graph(*game), origin).holograms[0];
    // The first frame looks at the pyramids after the first: the second
    // hangs still 10 m over the car, the ground under it the track's.
    group.pyramids[1].position = car - origin + glm::vec3(0, 10, 0);
    group.pyramids[1].velocity = glm::vec3(0.0f);
    frame(*game, 1.0 / 30.0);
    ASSERT_TRUE(group.car_seen);
    EXPECT_LT(glm::length(group.car_position - car), 0.5f);
    EXPECT_TRUE(group.pyramids[1].grounded);
    EXPECT_NEAR(group.pyramids[1].ground_height, car.y - origin.y, 1.0f);
    EXPECT_EQ(group.probe_cursor, 8u) << "eight pyramids a frame";
}

TEST_F(FrameCars, TheSwarmsSoundFromWhereTheFrameDrewThem) {
    auto game = start();
    const glm::vec3 car = vec(game->session->run->car.position);
    const client::life::Swarms& swarms = give_life(*game, graph(*game), car + glm::vec3(0, 60, 300));
    frame(*game, 1.0 / 30.0);
    const auto& scenes = executor.engine().scenes;
    namespace amb = client::audio::ambience;
    const amb::Listener listener = client::app::listener_of(game->cameras);
    const amb::Surroundings around = amb::surroundings(
        client::app::track_scene(client::session::view_of(game->session), scenes, game->scene), listener);
    std::map<std::string, amb::SourceSpot> heard;
    for (const amb::SourceSpot& spot : around.spots) heard[spot.key] = spot;
    ASSERT_TRUE(heard.contains("life:holograms"));
    ASSERT_TRUE(heard.contains("life:starlings"));
    ASSERT_TRUE(heard.contains("life:fishing"));
    EXPECT_EQ(heard["life:holograms"].id, amb::hologram_ids);
    EXPECT_EQ(heard["life:starlings"].id, amb::flock_ids);
    EXPECT_EQ(heard["life:fishing"].id, amb::craft_ids);
    // Each is heard from one of the points the frame drew it at.
    const auto drawn_at = [](const std::vector<glm::vec3>& path, const amb::SourceSpot& spot) {
        return std::find(path.begin(), path.end(),
                         glm::vec3(spot.position[0], spot.position[1], spot.position[2])) != path.end();
    };
    EXPECT_TRUE(drawn_at(swarms.holograms[0].path, heard["life:holograms"]));
    EXPECT_TRUE(drawn_at(swarms.fleets[0].path, heard["life:fishing"]));
}

TEST_F(FrameCars, EachFrameTheCameraSeesOutToTheScenerysHorizon) {
    auto game = start();
    draw(*game);
    const auto* camera = graph(*game)[game->cameras.camera].cast<kelvane_impl::scene::camera::Camera>();
    ASSERT_NE(camera, nullptr);
    const auto* perspective =
        std::get_if<kelvane_impl::scene::camera::projection::Perspective>(&camera->projection.get());
    ASSERT_NE(perspective, nullptr);
    EXPECT_FLOAT_EQ(perspective->value.z_far, 8000.0f);
}

TEST_F(FrameCars, ARestyledDriverGetsANewCarAndKeepsTheRun) {
    auto game = start();
    session::RemotePlayer& player = rival(*game, 10);
    draw(*game);
    ASSERT_TRUE(player.car);
    const auto first = player.car->root;
    const std::uint64_t ticks = player.run->run.ticks;

    auto& scenes = executor.engine().scenes;
    client::session::restyle_remote(game->session, game->room_link, game::wire::PlayerId{7},
                                    client::app::game_scene(game->scene, scenes));
    EXPECT_TRUE(player.car && player.car->root == first) << "the same look rebuilds nothing";

    game->room_link.room.players.back().style.paint_finish = "matte";
    client::session::restyle_remote(game->session, game->room_link, game::wire::PlayerId{7},
                                    client::app::game_scene(game->scene, scenes));
    EXPECT_FALSE(player.car);
    EXPECT_FALSE(graph(*game).is_valid_handle(first)) << "the old car left the scene";
    draw(*game);
    ASSERT_TRUE(player.car);
    ASSERT_TRUE(player.car->appearance.car_style);
    EXPECT_EQ(player.car->appearance.car_style->paint_finish, "matte");
    EXPECT_EQ(player.run->run.ticks, ticks) << "the run goes on";

    client::session::restyle_remote(game->session, game->room_link, game::wire::PlayerId{8},
                                    client::app::game_scene(game->scene, scenes));  // nobody the room lists
}

TEST_F(FrameCars, EachFrameTakesTheBumperHitsOfTheRemoteRunsOnce) {
    auto game = start();
    session::RemotePlayer& player = rival(*game, 10);
    std::vector<game::sim::car::BumperHit>& hits = player.run->bumper_hits;
    hits.resize(2);
    game->session->effects.track.hits.resize(1);
    for (int f = 0; f < 2; ++f) {
        client::session::frame::dress_track(*game->session, executor.engine().scenes[*game->scene],
                                            game->cameras, game->sound, game->now);
        EXPECT_TRUE(hits.empty()) << "frame " << f << ": the frame took them, nothing piles up";
        EXPECT_TRUE(game->session->effects.track.hits.empty());
    }
}

TEST_F(FrameCars, ARemoteCarIsDrawnWhereNetworkTimePutsItEasedAfterARebuild) {
    auto game = start();
    session::RemotePlayer& player = rival(*game, 700);
    session::remote::RemoteRun& r = *player.run;
    const glm::vec3 state = client::car::car_mesh::car_pose(r.run.car, game->tuning.car_params).position;
    const glm::vec3 start = vec(r.previous.position);
    ASSERT_GT(glm::length(state - start), 0.05f) << "the car moves within its last tick";

    // Recorded 2.5 ticks ahead of its run: drawn exactly on its state, built
    // the first frame in the look the room lists.
    r.position = static_cast<double>(r.run.ticks) + 2.5;
    draw(*game);
    ASSERT_TRUE(player.car && player.drawn);
    EXPECT_EQ(graph(*game)[player.car->root].base().name().text(), "remote_#7");
    EXPECT_EQ(player.car->appearance.name, "Rival");
    EXPECT_EQ(player.drawn->position, state);
    EXPECT_EQ(player.drawn->velocity, vec(r.run.car.velocity));
    ASSERT_TRUE(r.drawn) << "kept for the next rebuild to ease from";
    EXPECT_EQ(r.drawn->position, state);
    const auto built = player.car->root;

    // Recorded behind it: on its tick start; a quarter of a tick later a
    // quarter of the way.
    struct Case {
        double ahead;
        glm::vec3 at;
    };
    for (const Case& c :
         std::vector<Case>{{-1.0, start}, {0.0, start}, {0.25, start + 0.25f * (state - start)}}) {
        r.position = static_cast<double>(r.run.ticks) + c.ahead;
        draw(*game);
        EXPECT_LT(glm::length(player.drawn->position - c.at), 1e-4f) << c.ahead;
    }
    EXPECT_EQ(player.car->root, built) << "the car is built once";

    // A rebuilt prediction 0.06 s ago, drawn 1 m aside: half way over.
    r.position = static_cast<double>(r.run.ticks) + 1.0;
    r.rebuilt_pose = {state + glm::vec3(1.0f, 0.0f, 0.0f), player.drawn->rotation};
    r.rebuilt_at = at_ - std::chrono::milliseconds(60);
    draw(*game);
    EXPECT_LT(glm::length(player.drawn->position - (state + glm::vec3(0.5f, 0.0f, 0.0f))), 1e-4f);
    EXPECT_TRUE(r.rebuilt_at);
    r.rebuilt_at = at_ - std::chrono::milliseconds(120);
    draw(*game);
    EXPECT_EQ(player.drawn->position, state) << "the correction is over";
    EXPECT_FALSE(r.rebuilt_at);
}

TEST_F(FrameCars, ARemoteCarThrowsItsOwnWheelEffectsTickByTickWithItsRun) {
    auto game = start();
    session::Session& s = *game->session;
    session::RemotePlayer& player = rival(*game, 0);
    session::remote::RemoteRun& r = *player.run;
    const std::vector<game::wire::WireInput> inputs = game::race::golden::golden_inputs();
    r.received_inputs = inputs;
    r.buffer = 1.0e6f;  // played on the clock, never drifting toward the newest input

    // Its first drawn frame builds its car and a world of effects of its own.
    EXPECT_FALSE(player.effects) << "no world before the car is shown";
    draw(*game);
    ASSERT_TRUE(player.effects);
    ASSERT_TRUE(s.effects.wheel);
    EXPECT_TRUE(graph(*game).is_valid_handle(player.effects->pivot));
    EXPECT_NE(player.effects->pivot, s.effects.wheel->pivot);
    const client::effects::wheel_effects::FxStats players_before = s.effects.wheel->world.stats;

    // The remote step throws its effects after each of its ticks, as the
    // same drive stepped alone throws them.
    client::effects::wheel_effects::FxWorld alone;
    game::race::RunState run = game::race::RunState::at_start(game->tuning.car_params, *s.track);
    for (const game::wire::WireInput& input : inputs) {
        if (game::race::tick(game->tuning.car_params, *s.track, run, input.decode())) break;
        alone.step_run(run, *s.track, game->tuning.car_params, game->sound.sound_tune);
    }
    ASSERT_NE(alone.stats.summary(), "no wheel effects") << "the golden lap throws something";
    auto now = at_;
    for (std::size_t frame = 0; frame < inputs.size() / 40 + 2; ++frame) {
        now += 200ms;  // 40 ticks, the step's budget at rate 1
        session::remote::step_remotes(s, game->tuning.car_params, now, 1, nullptr, &game->sound.sound_tune);
    }
    EXPECT_EQ(r.run.ticks, run.ticks);
    EXPECT_EQ(player.effects->world.stats, alone.stats);
    EXPECT_EQ(player.effects->world.stats.summary(), alone.stats.summary());
    EXPECT_EQ(s.effects.wheel->world.stats, players_before) << "the player's own world throws nothing of it";
}

TEST_F(FrameCars, ARemoteCarFadesBesideThePlayersCarAndTheWatchedOneIsFollowed) {
    auto game = start();
    session::Session& s = *game->session;
    // At the line, where the player's car stands: clear.
    session::RemotePlayer& player = rival(*game, 0);
    draw(*game);
    ASSERT_TRUE(player.car && player.fade);
    EXPECT_EQ(*player.fade, 0.0f);
    EXPECT_FALSE(graph(*game)[player.car->root].base().visibility());

    // Driven off: whole, and drawn solid.
    player.car->remove(graph(*game));
    s.room.remotes.clear();
    session::RemotePlayer& away = rival(*game, 2000);
    draw(*game);
    ASSERT_TRUE(away.car && away.fade && away.drawn);
    EXPECT_EQ(*away.fade, 1.0f);
    EXPECT_TRUE(graph(*game)[away.car->root].base().visibility());
    const glm::vec3 line = vec(s.run->car.position);
    ASSERT_GT(glm::length(away.drawn->position - line), 30.0f);

    // Watching the rival: the camera follows that car, and the player's own
    // car stands aside.
    s.room.watched = 7;
    for (int f = 0; f < 120; ++f) draw(*game);
    const glm::vec3 eye = *graph(*game)[game->cameras.camera].base().local_transform().local_position();
    EXPECT_LT(glm::length(eye - away.drawn->position), 10.0f);
    EXPECT_GT(glm::length(eye - line), 20.0f);
    EXPECT_FALSE(graph(*game)[s.own.car->root].base().visibility());

    // A watched driver without a run leaves the camera on the player's car.
    s.room.remotes.at(7).run.reset();
    for (int f = 0; f < 120; ++f) draw(*game);
    const glm::vec3 back = *graph(*game)[game->cameras.camera].base().local_transform().local_position();
    EXPECT_LT(glm::length(back - line), 10.0f);
}

TEST_F(FrameCars, TheGhostWearsTheLookOfWhoDroveItBuiltAgainOnlyWhenThatChanges) {
    auto game = start();
    session::Session& s = *game->session;
    s.ghosts.run = session::GhostRun{game::race::RunState::at_start(game->tuning.car_params, *s.track),
                                     std::nullopt,
                                     {},
                                     std::string(""),
                                     session::GHOST_RECORD};
    s.ghosts.driver = session::KeptDriver{"", "de", std::nullopt};
    const auto body_path = [&] {
        const auto* mesh = graph(*game)[s.ghosts.car->mesh.body].cast<kelvane_impl::scene::mesh::Mesh>();
        EXPECT_NE(mesh, nullptr);
        return mesh ? mesh->render_path() : kelvane_impl::scene::mesh::RenderPath::Forward;
    };

    // A record run by a driver without a name: the holder's look in hue 0, solid.
    draw(*game);
    ASSERT_TRUE(s.ghosts.car);
    EXPECT_EQ(graph(*game)[s.ghosts.car->root].base().name().text(), "own_ghost");
    EXPECT_EQ(s.ghosts.car->appearance.color, 0xFF3939E5u) << "bytes 229, 57, 57, 255";
    EXPECT_EQ(s.ghosts.car->appearance.flag, "de");
    EXPECT_EQ(body_path(), kelvane_impl::scene::mesh::RenderPath::Deferred);

    // Unchanged, it is never built again.
    const auto first = s.ghosts.car->root;
    for (int f = 0; f < 5; ++f) draw(*game);
    EXPECT_EQ(s.ghosts.car->root, first);

    // The kept driver's style changed: built again once.
    game::wire::style::CarStyle blue;
    blue.body_color = game::wire::style::Rgb{0, 0, 255};
    s.ghosts.driver->style = blue;
    draw(*game);
    const auto second = s.ghosts.car->root;
    EXPECT_NE(second, first);
    EXPECT_FALSE(graph(*game).is_valid_handle(first)) << "the old car left the scene";
    ASSERT_TRUE(s.ghosts.car->appearance.car_style);
    EXPECT_EQ(*s.ghosts.car->appearance.car_style, blue);
    for (int f = 0; f < 5; ++f) draw(*game);
    EXPECT_EQ(s.ghosts.car->root, second);

    // A shipped recording (kind 2) is the see-through stock ghost, whoever drove it.
    s.ghosts.run->source = session::GHOST_SHIPPED;
    draw(*game);
    EXPECT_NE(s.ghosts.car->root, second);
    EXPECT_TRUE(s.ghosts.car->ghost);
    EXPECT_EQ(graph(*game)[s.ghosts.car->root].base().name().text(), "own_ghost");
    EXPECT_EQ(body_path(), kelvane_impl::scene::mesh::RenderPath::Forward);

    // The player's own best wears the player's look.
    s.ghosts.run->source = session::GHOST_OWN_BEST;
    draw(*game);
    ASSERT_TRUE(game->session_records.local_appearance);
    EXPECT_EQ(s.ghosts.car->appearance, *game->session_records.local_appearance);

    // No ghost run: its car leaves the scene.
    const auto last = s.ghosts.car->root;
    s.ghosts.run.reset();
    draw(*game);
    EXPECT_FALSE(s.ghosts.car);
    EXPECT_FALSE(graph(*game).is_valid_handle(last));
}

TEST_F(FrameCars, ThePlayersCarWearsTheSettingsLookBuiltAgainOnlyWhenItChanges) {
    auto game = start();
    session::Session& s = *game->session;
    draw(*game);
    ASSERT_TRUE(s.own.car && game->session_records.local_appearance);
    const auto first = s.own.car->root;
    for (int f = 0; f < 5; ++f) draw(*game);
    EXPECT_EQ(s.own.car->root, first) << "an unchanged look is never built again";

    // The settings' flag is the leaderboards' one: the car flies none of it.
    game->settings.flag = "fr";
    client::session::repaint_local_car(game->session_records, game->settings, game->account_records.account);
    draw(*game);
    EXPECT_EQ(s.own.car->root, first);
    EXPECT_EQ(s.own.car->appearance.flag, "");

    // A look changed mid-race (the account's settings arriving, say, with
    // the driver's flag): the car is built again once, in the new look and
    // under the account's flag, under the same name.
    game::wire::style::CarStyle before = game->settings.car_style();
    game->settings.body_color = game::wire::style::Rgb{0, 128, 128};
    game->account_records.account.status = client::account::status::SignedIn{"Ann"};
    game->account_records.account.learn_race_flag("de");
    client::session::repaint_local_car(game->session_records, game->settings, game->account_records.account);
    ASSERT_NE(game->settings.car_style(), before);
    draw(*game);
    const auto second = s.own.car->root;
    EXPECT_NE(second, first);
    EXPECT_FALSE(graph(*game).is_valid_handle(first)) << "the old car left the scene";
    EXPECT_EQ(graph(*game)[second].base().name().text(), "local_car");
    EXPECT_EQ(s.own.car->appearance, *game->session_records.local_appearance);
    EXPECT_EQ(s.own.car->appearance.flag, "DE");
    for (int f = 0; f < 5; ++f) draw(*game);
    EXPECT_EQ(s.own.car->root, second);
}

TEST_F(FrameCars, TheBoosterBurnsWhileTheRocketRunsUntilTheFinish) {
    struct Case {
        const char* what;
        std::uint32_t rocket_left;
        game::race::Phase phase;
        bool show_booster;
        bool burning;
    };
    const std::vector<Case> cases{
        {"no rocket", 0, game::race::Phase::Racing, false, false},
        {"the rocket runs", 200, game::race::Phase::Racing, false, true},
        {"a finished run burns nothing", 200, game::race::Phase::Finished, false, false},
        {"--show-booster burns the whole time", 0, game::race::Phase::Racing, true, true},
    };
    auto game = start();
    session::Session& s = *game->session;
    ASSERT_TRUE(s.own.car);
    for (const Case& c : cases) {
        s.run->effects.rocket_left = c.rocket_left;
        s.run->phase = c.phase;
        game->config.show_booster = c.show_booster;
        draw(*game);
        EXPECT_EQ(s.own.car->mesh.booster_on, c.burning) << c.what;
    }
}

}  // namespace
}  // namespace client::app
