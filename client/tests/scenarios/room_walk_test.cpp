// The room scenario's facts and its walk, on a clock that moves only when the
// test says and room states the test hands the session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/app/flows.hpp"
#include "client/app/game.hpp"
#include "client/app/walk_in_game.hpp"
#include "client/scenario/catalogue.hpp"
#include "client/scenario/room_facts.hpp"
#include "client/scenario/room_walk.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/frame/frame_driver.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "common/log.hpp"
#include "common/tests/support/panic_text.hpp"
#include "common/tests/support/source_dir.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/tick.hpp"
#include "game/track/drive_hash.hpp"
#include "game/track/sha256.hpp"
#include "game/track/track.hpp"

namespace client::scenario::room_walk_testing {

namespace fs = std::filesystem;
using client::app::Game;
using client::app::GameState;
using client::app::walker;
using game::wire::PlayerId;
using game::wire::messages::DriverStatus;
using game::wire::messages::RoomPhase;
using game::wire::messages::RoomState;
using game::wire::messages::StandingRow;

StandingRow own_row(DriverStatus::Kind kind, std::optional<std::uint32_t> points, std::uint32_t round = 0) {
    StandingRow row;
    row.player = PlayerId{7};
    row.status.kind = kind;
    row.status.knocked_out_round = round;
    row.points = points;
    return row;
}

RoomState in_phase(RoomPhase phase, std::uint32_t race = 0) {
    RoomState state;
    state.phase = phase;
    state.race = race;
    return state;
}

TEST(RoomFacts, RoomLinesAreKeptOnceInARowAndAtMost400) {
    RoomFacts f;
    for (const char* line : {"Rounds   Race 1, time left 9 s", "Rounds   Race 1, time left 9 s",
                             "Rounds   Race 1, time left 8 s", "Rounds   Race 1, time left 9 s"})
        f.room_line(line);
    EXPECT_EQ(f.lines,
              (std::vector<std::string>{"Rounds   Race 1, time left 9 s", "Rounds   Race 1, time left 8 s",
                                        "Rounds   Race 1, time left 9 s"}));
    for (int i = 0; i < 500; ++i) f.room_line(std::to_string(i));
    EXPECT_EQ(f.lines.size(), 400u);
}

TEST(RoomFacts, StandingsKeepEachStatusOnceAndThePointsOfRacesStartedOnTheGrid) {
    RoomFacts f;
    const std::optional<PlayerId> own = PlayerId{7};
    // Not in the results: the status, no points.
    f.record_state(in_phase(RoomPhase::Race, 0));
    f.grid.emplace_back(0, 3000);
    std::vector<StandingRow> rows{own_row(DriverStatus::Kind::Driving, 4)};
    f.standings(rows, own);
    EXPECT_TRUE(f.points.empty());
    // The results of a race started on the grid: its points, replaced by a later message of the same race.
    f.record_state(in_phase(RoomPhase::Results, 0));
    rows = {own_row(DriverStatus::Kind::Finished, 5)};
    f.standings(rows, own);
    rows = {own_row(DriverStatus::Kind::Finished, 8)};
    f.standings(rows, own);
    // The results of a race never started on the grid: no points.
    f.record_state(in_phase(RoomPhase::Results, 1));
    f.standings(rows, own);
    EXPECT_EQ(f.points, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 8}}));
    // Out in two different rounds are two statuses; someone else's row and no id count nothing.
    for (std::uint32_t round : {1u, 2u, 1u}) {
        rows = {own_row(DriverStatus::Kind::KnockedOut, std::nullopt, round)};
        f.standings(rows, own);
    }
    StandingRow other = own_row(DriverStatus::Kind::Away, 1);
    other.player = PlayerId{8};
    f.standings(std::vector<StandingRow>{other}, own);
    f.standings(std::vector<StandingRow>{own_row(DriverStatus::Kind::Away, 1)}, std::nullopt);
    EXPECT_EQ(f.statuses,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 0}, {2, 0}, {7, 1}, {7, 2}}));
}

TEST(RoundsCheck, JudgesPointsGridNotFinishedRestartAndWarmUp) {
    const auto facts = [](std::vector<std::pair<std::uint32_t, std::uint32_t>> points,
                          std::vector<std::pair<std::uint32_t, std::uint64_t>> grid) {
        ScenarioFacts f;
        f.room.points = std::move(points);
        f.room.grid = std::move(grid);
        f.room.statuses = {{1, 0}, {3, 0}};
        f.room.restarts_refused = 1;
        f.room.lines = {"Rounds   Warm-up, first race in 30 s"};
        f.room.checkpoints = {{0, 3, 3}, {1, 3, 3}};
        return f;
    };
    const std::vector<std::uint32_t> wanted{8, 16, 16};
    {
        const auto [passed, text] =
            rounds_check(facts({{0, 8}, {1, 16}, {2, 16}}, {{0, 2500}, {1, 2900}}), wanted);
        EXPECT_TRUE(passed) << text;
        EXPECT_EQ(
            text,
            "Rounds: points after each race [8, 16, 16] (wanted [8, 16, 16]), on the grid [(0, 2500), (1, "
            "2900)], not finished shown true, a restart refused 1 times, warm-up shown true, checkpoints "
            "passed in the races driven [race 0: 3 of 3, race 1: 3 of 3] (2 wanted)");
    }
    struct Case {
        const char* what;
        ScenarioFacts facts;
    };
    std::vector<Case> failing;
    failing.push_back({"points short", facts({{0, 8}, {1, 16}}, {{0, 2500}, {1, 2900}})});
    failing.push_back(
        {"a race started after its green light", facts({{0, 8}, {1, 16}, {2, 16}}, {{0, 0}, {1, 2900}})});
    failing.push_back({"one grid entry", facts({{0, 8}, {1, 16}, {2, 16}}, {{0, 2500}})});
    ScenarioFacts no_dnf = facts({{0, 8}, {1, 16}, {2, 16}}, {{0, 2500}, {1, 2900}});
    no_dnf.room.statuses = {{2, 0}};
    failing.push_back({"never shown as not finished", no_dnf});
    ScenarioFacts no_refusal = no_dnf;
    no_refusal.room.statuses = {{3, 0}};
    no_refusal.room.restarts_refused = 0;
    failing.push_back({"no restart refused", no_refusal});
    ScenarioFacts no_warm_up = facts({{0, 8}, {1, 16}, {2, 16}}, {{0, 2500}, {1, 2900}});
    no_warm_up.room.lines = {"Rounds   Race 3 results, next in 5 s"};
    failing.push_back({"no warm-up", no_warm_up});
    // The car sent back to the start that reached one checkpoint of three
    // in race 0, and one that never moved in it.
    ScenarioFacts off_its_line = facts({{0, 8}, {1, 16}, {2, 16}}, {{0, 2500}, {1, 2900}});
    off_its_line.room.checkpoints[0].passed = 1;
    failing.push_back({"a race driven off its line", off_its_line});
    ScenarioFacts one_race_driven = facts({{0, 8}, {1, 16}, {2, 16}}, {{0, 2500}, {1, 2900}});
    one_race_driven.room.checkpoints = {{1, 3, 3}};
    failing.push_back({"one race driven of the two that score", one_race_driven});
    for (const Case& c : failing) EXPECT_FALSE(rounds_check(c.facts, wanted).first) << c.what;
    // A race that scores nothing asks for no checkpoints.
    ScenarioFacts first_not_driven = facts({{0, 0}, {1, 8}, {2, 8}}, {{0, 2500}, {1, 2900}});
    first_not_driven.room.checkpoints = {{1, 3, 3}};
    const std::vector<std::uint32_t> from_race_1{0, 8, 8};
    EXPECT_TRUE(rounds_check(first_not_driven, from_race_1).first)
        << rounds_check(first_not_driven, from_race_1).second;
}

// test_loop built as the session builds it.
std::shared_ptr<const game::track::Track> test_loop() {
    const fs::path path = fs::path(common::testing::source_dir()) / "data/maps/test_loop/map.glb";
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    auto gathered = game::track::Track::gather(bytes, "test_loop", path.string());
    if (!gathered) throw std::runtime_error(gathered.error().message);
    const auto drive = game::track::DriveHasher::of(*gathered);
    auto built = game::track::Track::build(std::move(*gathered), game::track::sha256(bytes), drive,
                                           "test_loop", path.string());
    if (!built) throw std::runtime_error(built.error().message);
    return std::make_shared<const game::track::Track>(std::move(*built));
}

class RoomWalk : public ::testing::Test {
protected:
    RoomWalk() {
        config.no_update = true;
        runs_ = home.root() / "runs";
        fs::create_directories(runs_ / "test_loop");
        fs::copy_file(fs::path(common::testing::source_dir()) / "data/maps/test_loop/gold.replay",
                      runs_ / "test_loop/gold.replay");
        config.room_runs = runs_;
    }

    std::unique_ptr<Game> running(std::string_view name) {
        client::app::GameHooks hooks;
        hooks.monotonic = clock.reader();
        auto game = Game::create(config, std::nullopt, std::move(hooks));
        game->state = GameState::Playing;
        game->scenario.emplace(*get_scenario(name));
        return game;
    }

    // A room session on test_loop in `phase`.
    static void in_room(Game& game, RoomPhase phase, std::uint32_t race = 0) {
        if (!game.session) {
            game.session.emplace();
            game.session->track = test_loop();
            game.session->run.emplace();
        }
        game.session->room.room_state = std::pair{in_phase(phase, race), game::race::GameMs{0}};
    }

    client::testing::ScopedHome home;
    client::testing::ManualClock clock;
    client::app::ClientConfig config;
    fs::path runs_;
};

TEST_F(RoomWalk, OnlyTheRoundsRoomWalks) {
    auto game = running("circuit");
    in_room(*game, RoomPhase::Grid);
    for (int i = 0; i < 3; ++i) room_walk(walker(client::app::game_records(*game)), game->hooks.monotonic());
    EXPECT_EQ(game->scenario->walk_step, 0u);
    EXPECT_FALSE(game->scenario->walk_recording);
    EXPECT_FALSE(game->scenario->walk_replay);
}

TEST_F(RoomWalk, StepsThroughTheScriptToTheWarmUp) {
    auto game = running("rounds_room");
    ScenarioRunner& r = *game->scenario;
    // Without a session the recording waits for a track; every wait waits.
    room_walk(walker(client::app::game_records(*game)), game->hooks.monotonic());
    EXPECT_EQ(r.walk_step, 1u);
    EXPECT_EQ(r.walk_recording, std::optional<std::string>("gold.replay"));
    EXPECT_FALSE(game->scenario->walk_replay);
    for (int i = 0; i < 3; ++i) room_walk(walker(client::app::game_records(*game)), game->hooks.monotonic());
    EXPECT_EQ(r.walk_step, 1u) << "no room state: Await(Grid) waits";

    in_room(*game, RoomPhase::Grid);
    load_walk_recording(walker(client::app::game_records(*game)));
    ASSERT_TRUE(game->scenario->walk_replay) << "the track has loaded";
    room_walk(walker(client::app::game_records(*game)), game->hooks.monotonic());
    EXPECT_EQ(r.walk_step, 2u);
    in_room(*game, RoomPhase::Race);
    room_walk(walker(client::app::game_records(*game)), game->hooks.monotonic());
    ASSERT_EQ(r.walk_step, 3u);

    // TryRestart: once the own run has raced more than a second (200
    // ticks), however long the step has waited on the update clock, one
    // press, done after a refusal.
    game::race::RunState& run = *game->session->run;
    run.phase = game::race::Phase::Countdown;
    clock.advance(30.0);
    room_walk(walker(client::app::game_records(*game)), game->hooks.monotonic());
    EXPECT_FALSE(r.walk_pressed) << "the run still counts down behind the room's race";
    run.phase = game::race::Phase::Racing;
    run.racing_ticks = 200;
    room_walk(walker(client::app::game_records(*game)), game->hooks.monotonic());
    EXPECT_FALSE(r.walk_pressed) << "a second raced, not more";
    run.racing_ticks = 201;
    room_walk(walker(client::app::game_records(*game)), game->hooks.monotonic());
    EXPECT_TRUE(r.walk_pressed);
    EXPECT_TRUE(game->inputs.input.pressed.take(client::settings::Action::Restart));
    clock.advance(5.0);
    room_walk(walker(client::app::game_records(*game)), game->hooks.monotonic());
    EXPECT_FALSE(game->inputs.input.pressed.contains(client::settings::Action::Restart)) << "pressed once";
    EXPECT_EQ(r.walk_step, 3u) << "no refusal yet";
    restart_refused(walker(client::app::game_records(*game)));
    room_walk(walker(client::app::game_records(*game)), game->hooks.monotonic());
    EXPECT_EQ(r.walk_step, 4u);
    EXPECT_FALSE(r.walk_pressed);

    const std::vector<RoomPhase> phases{RoomPhase::Results, RoomPhase::Grid, RoomPhase::Results};
    for (RoomPhase phase : phases) {
        in_room(*game, phase);
        room_walk(walker(client::app::game_records(*game)), game->hooks.monotonic());
    }
    EXPECT_EQ(r.walk_step, 7u);
    room_walk(walker(client::app::game_records(*game)), game->hooks.monotonic());
    EXPECT_TRUE(r.sit_out_pending) << "SitOut";
    for (RoomPhase phase : {RoomPhase::Grid, RoomPhase::Results, RoomPhase::Warmup}) {
        in_room(*game, phase);
        room_walk(walker(client::app::game_records(*game)), game->hooks.monotonic());
    }
    EXPECT_EQ(r.walk_step, 11u);
    EXPECT_FALSE(r.facts.walk_done);
    room_walk(walker(client::app::game_records(*game)), game->hooks.monotonic());
    EXPECT_TRUE(r.facts.walk_done);
}

TEST_F(RoomWalk, ASatOutRaceStandsWithoutTheRecordingAndTheNextDrivesAgain) {
    auto game = running("rounds_room");
    in_room(*game, RoomPhase::Grid, 1);
    game->scenario->walk_recording = "gold.replay";
    load_walk_recording(walker(client::app::game_records(*game)));
    ASSERT_TRUE(game->scenario->walk_replay);
    const auto tick_input = [&game](std::uint64_t tick) {
        game->session->run->ticks = tick;
        return walk_input(walker(client::app::game_records(*game)), false);
    };
    ASSERT_TRUE(tick_input(300));
    EXPECT_EQ(*tick_input(300), game->scenario->walk_replay->inputs.at(300));
    EXPECT_EQ(*tick_input(1'000'000), game::wire::WireInput{}) << "idle past the recording's end";
    EXPECT_EQ(walk_input(walker(client::app::game_records(*game)), true)->bytes[6] & 0x10, 0x10) << "a restart pressed goes along";

    // Sent back to the start on tick 800 of the run (racing tick 560): that
    // tick and the 119 after it hold the car on the countdown's last inputs
    // (the recording's ticks 120 to 239, brake, clutch and handbrake down),
    // then the recording drives on from its green light (its tick 240); a
    // second refusal starts it over once more.
    const auto held = [&game](std::size_t tick) {
        game::wire::WireInput wire = game->scenario->walk_replay->inputs.at(tick);
        wire.bytes[3] = wire.bytes[4] = wire.bytes[5] = 255;
        return wire;
    };
    game->session->run->ticks = 800;
    game->session->run->racing_ticks = 560;
    restart_refused(walker(client::app::game_records(*game)));
    EXPECT_EQ(*tick_input(800), held(120));
    EXPECT_EQ(*tick_input(919), held(239));
    EXPECT_EQ(*tick_input(920), game->scenario->walk_replay->inputs.at(240));
    EXPECT_EQ(*tick_input(1120), game->scenario->walk_replay->inputs.at(440));
    restart_refused(walker(client::app::game_records(*game)));
    EXPECT_EQ(*tick_input(1121), held(120));

    game->scenario->sit_out_pending = true;
    race_started(walker(client::app::game_records(*game)), 2, 2800);
    EXPECT_EQ(game->scenario->walk_back_at, 0u) << "a new race drives from its own start";
    EXPECT_FALSE(game->scenario->walk_replay);
    EXPECT_FALSE(tick_input(300)) << "the car stands";
    race_started(walker(client::app::game_records(*game)), 2, 0);
    EXPECT_FALSE(game->scenario->walk_replay) << "still the race sat out";
    race_started(walker(client::app::game_records(*game)), 3, 2700);
    EXPECT_TRUE(game->scenario->walk_replay) << "the next race drives the recording again";
    EXPECT_FALSE(game->scenario->sat_out_race);
    EXPECT_EQ(game->scenario->facts.room.grid,
              (std::vector<std::pair<std::uint32_t, std::uint64_t>>{{2, 2800}, {2, 0}, {3, 2700}}));
}

// Sent back to the start mid-race, with the race clock running on, the car
// is held there as the countdown held it and then driven by its recording
// from the recording's green light: it follows its recorded line to the
// finish, in the recording's time plus the racing ticks before the
// back-to-start and the 0.6 s hold, every checkpoint passed again after it.
// Race 0 of the room, driven tick by tick as the client tick drives it.
TEST_F(RoomWalk, ACarSentBackMidRaceDrivesItsRecordingFromTheGreenLightToTheFinish) {
    auto game = running("rounds_room");
    in_room(*game, RoomPhase::Race, 0);
    client::session::Session& s = *game->session;
    s.room.my_race = 0;
    game->scenario->walk_recording = "gold.replay";
    load_walk_recording(walker(client::app::game_records(*game)));
    ASSERT_TRUE(game->scenario->walk_replay);
    const game::race::Replay& gold = *game->scenario->walk_replay;
    ASSERT_TRUE(gold.finish && gold.finish_tick);
    const game::track::Track& track = *s.track;
    const auto& params = game->tuning.car_params;
    const auto of = static_cast<std::uint32_t>(track.checkpoints.size());
    ASSERT_GT(of, 0u);

    struct Case {
        const char* what;
        std::uint64_t back_at;  // racing ticks before the car is sent back
    };
    // Where the walk's press lands (a second of racing and up to a frame's
    // 160 ticks), and a car sent back from well down the road.
    for (const Case c :
         {Case{"a second in", 201}, Case{"a frame later", 361}, Case{"well down the road", 1500}}) {
        SCOPED_TRACE(c.what);
        s.run = game::race::RunState::at_start(params, track);
        game->scenario->walk_back_at = 0;
        game->scenario->facts.room.checkpoints.clear();
        game::race::RunState& run = *s.run;
        std::uint32_t passed_before = 0;
        for (std::uint64_t i = 0; i < 20000 && run.phase != game::race::Phase::Finished; ++i) {
            game::wire::WireInput wire = *walk_input(walker(client::app::game_records(*game)), false);
            if (run.phase == game::race::Phase::Racing && run.racing_ticks == c.back_at) {
                passed_before =
                    static_cast<std::uint32_t>(std::count(run.passed.begin(), run.passed.end(), true));
                restart_refused(walker(client::app::game_records(*game)));
                wire = *walk_input(walker(client::app::game_records(*game)), false);
                wire.bytes[6] |= client::session::frame::BACK_TO_START_BIT;
            }
            ASSERT_FALSE(game::race::tick(params, track, run, wire.decode()));
            walk_ticked(walker(client::app::game_records(*game)));
        }
        ASSERT_EQ(run.phase, game::race::Phase::Finished)
            << "ticks " << run.ticks << " racing " << run.racing_ticks << " passed "
            << std::count(run.passed.begin(), run.passed.end(), true) << " at " << run.car.position.x.to_f64()
            << ", " << run.car.position.y.to_f64() << ", " << run.car.position.z.to_f64() << " respawns "
            << run.respawns;
        EXPECT_EQ(run.respawns, 1u);
        ASSERT_TRUE(run.finish_time);
        // 50 units of 1/10000 s a tick.
        EXPECT_EQ(run.finish_time->units, gold.finish->units + (c.back_at + 120) * 50);
        EXPECT_EQ(game->scenario->facts.room.checkpoints, (std::vector<RaceCheckpoints>{{0, of, of}}))
            << "passed " << passed_before << " before it was sent back";
    }
}

TEST(RoomFacts, CheckpointsKeepTheMostPassedSinceTheStartLinePerRace) {
    RoomFacts f;
    f.passed(0, 1, 3);
    f.passed(0, 2, 3);
    f.passed(0, 1, 3);
    EXPECT_EQ(f.checkpoints, (std::vector<RaceCheckpoints>{{0, 2, 3}}));
    f.back_to_start(0);
    EXPECT_EQ(f.checkpoints, (std::vector<RaceCheckpoints>{{0, 0, 3}}));
    f.passed(0, 3, 3);
    f.back_to_start(1);
    f.passed(1, 0, 3);
    EXPECT_EQ(f.checkpoints, (std::vector<RaceCheckpoints>{{0, 3, 3}, {1, 0, 3}}));
}

TEST_F(RoomWalk, ARecordingTheHarnessDidNotMakeStops) {
    auto game = running("rounds_room");
    in_room(*game, RoomPhase::Grid);
    game->scenario->walk_recording = "gold.replay";

    game::race::Replay other = game::race::Replay::load(runs_ / "test_loop/gold.replay");
    other.track_hash[0] ^= 1;
    ASSERT_TRUE(other.save(runs_ / "test_loop/other.replay").has_value());
    struct Case {
        const char* what;
        std::optional<fs::path> runs;
        std::string file;
        std::string track_name;
        std::string stop;
    };
    const std::vector<Case> cases = {
        {"no runs folder", std::nullopt, "gold.replay", "test_loop",
         "a room scenario is given the harness's runs with --room-runs"},
        {"no such file", runs_, "silver.replay", "test_loop",
         "the room walk drives " + (runs_ / "test_loop/silver.replay").string() +
             ", which the harness did not make"},
        {"a track name climbing out", runs_, "gold.replay", "../runs/test_loop",
         "the room walk drives " + (runs_ / "../runs/test_loop/gold.replay").string() +
             ", which the harness did not make"},
        {"another build", runs_, "other.replay", "test_loop",
         "the run " + (runs_ / "test_loop/other.replay").string() + " is of another build of its track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        game->config.room_runs = c.runs;
        game->scenario->walk_recording = c.file;
        auto track = std::make_shared<game::track::Track>(*test_loop());
        track->name = c.track_name;
        game->session->track = track;
        EXPECT_EQ(common::testing::panic_text([&] { load_walk_recording(walker(client::app::game_records(*game))); }), c.stop);
        EXPECT_FALSE(game->scenario->walk_replay);
    }
}

// The circuit's name and drive facts: the room's name for the driver is the
// one the first welcomed connection asked for (a sign-in that lands between
// the connect and the welcome renames the driver only for later joins), and
// the car's top speed and the inputs the room took count only after a track
// change, while racing, until the driver is welcomed back.
TEST_F(RoomWalk, TheCircuitKeepsTheFirstNameAndTheDriveAfterATrackChange) {
    auto game = running("circuit");
    ScenarioFacts& f = game->scenario->facts;
    in_room(*game, RoomPhase::FreeDrive);
    game::race::RunState& run = *game->session->run;
    game->settings.player_name = "circuit";
    game->session->room.connect_sent = client::testing::connect_of(*game);
    game->settings.player_name = "scenario";
    game->scenario->on_welcome(&game->session->room);
    game->session->room.connect_sent->name = "scenario";

    struct Case {
        const char* what;
        bool track_changed;
        game::race::Phase phase;
        float speed;  // m/s, along x
        std::uint32_t acked;
        bool welcome_first;
        float top_speed;  // wanted after the tick
        std::uint32_t acked_ticks;
    };
    const Case cases[] = {
        {"before any track change", false, game::race::Phase::Racing, 30.0f, 900, false, 0.0f, 0},
        {"racing after the change", true, game::race::Phase::Racing, 20.0f, 700, false, 20.0f, 700},
        {"slower, fewer taken", true, game::race::Phase::Racing, 10.0f, 300, false, 20.0f, 700},
        {"in the countdown", true, game::race::Phase::Countdown, 40.0f, 800, false, 20.0f, 700},
        {"faster, more taken", true, game::race::Phase::Racing, 25.0f, 800, false, 25.0f, 800},
        {"welcomed back", true, game::race::Phase::Racing, 50.0f, 5000, true, 25.0f, 800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.track_changed && f.track_changes.empty())
            f.track_changes.push_back("data/maps/campaign/0002/map.glb");
        if (c.welcome_first) game->scenario->on_welcome(&game->session->room);
        run.phase = c.phase;
        run.car.velocity = game::sim::Vec3::from_f32(c.speed, 0.0f, 0.0f);
        game->session->this_run.acked_inputs = c.acked;
        game->scenario->tick(client::session::view_of(*game->session));
        EXPECT_FLOAT_EQ(f.top_speed, c.top_speed);
        EXPECT_EQ(f.acked_ticks, c.acked_ticks);
    }
    EXPECT_EQ(f.welcomes, 2u);
    EXPECT_EQ(f.room_driver_name, std::optional<std::string>("circuit"));
}

}  // namespace client::scenario::room_walk_testing
