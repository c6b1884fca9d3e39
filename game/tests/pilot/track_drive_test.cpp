// Whole track drives on roads built in code: a clean finish, a missed
// checkpoint, and each rule that gives a drive up, with steps that stand in
// for the race where a case needs a car that sits still, goes nowhere or
// leaves the line. A failing step leaves the run's replay behind.

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/log.hpp"
#include "game/pilot/drive.hpp"
#include "game/pilot/line.hpp"
#include "game/race/replay/replay.hpp"
#include "game/sim/car/params.hpp"
#include "game/tests/pilot/warnings.hpp"
#include "game/tests/race/panic_message.hpp"
#include "game/tests/support/road_builder.hpp"
#include "game/track/track.hpp"

namespace game::pilot {
namespace {

using tests::RoadSpec;

Vec3 xyz(double x, double y, double z) {
    return Vec3{Fixed(x), Fixed(y), Fixed(z)};
}

struct Fixture {
    RoadSpec spec;
    track::Track track;
    sim::car::CarParams params = sim::car::CarParams::gt_v10();
    Line line;

    explicit Fixture(RoadSpec s)
        : spec(std::move(s)), track(tests::road_track(spec)), line(tests::road_line(spec)) {
        const auto read = Line::read_road(line, track, params);
        EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message);
        line = *Line::skilled(line, track, params, Skill{});
    }
    Drive drive(std::uint64_t secs = 120, RaceStep step = &race::tick) {
        return drive_track_with(Pilot(), params, track, line, secs, Fixed(18.0), step);
    }
};

TEST(PilotTrackDrive, AnOvalFinishesClean) {
    Fixture f(tests::oval_road());
    const Drive d = f.drive();
    ASSERT_TRUE(d.finish.has_value()) << "gave up: " << d.gave_up.has_value() << " at " << d.run.ticks;
    EXPECT_TRUE(d.clean);
    EXPECT_FALSE(d.gave_up.has_value());
    EXPECT_EQ(d.checkpoints_taken, 2u);
    EXPECT_EQ(d.inputs.size(), d.run.ticks);
    EXPECT_EQ(d.race_ticks, d.run.racing_ticks);
    EXPECT_EQ(d.splits, d.run.checkpoint_times);
    EXPECT_EQ(d.position, d.run.car.position);
    EXPECT_GT(d.speed, Fixed(1.0));
    // The inputs replay to the same finish.
    const auto replay = race::Replay::of_run(d.run, f.track, "gt_v10", "pilot", "000000000000", d.inputs);
    const auto redone = replay.try_simulate(f.params, f.track);
    ASSERT_TRUE(redone.has_value()) << redone.error().message;
    EXPECT_EQ(redone->finish_time, d.finish);
}

TEST(PilotTrackDrive, TheCommittedOvalDrivesFromItsFiles) {
    // The oval as make_fixtures writes it, map and racing line read from
    // their files the way a scenario reads them.
    const std::filesystem::path folder =
        std::filesystem::path(VELARKIN_SOURCE_DIR) / "client/tests/maps/oval";
    auto track = track::Track::load(folder / "map.glb");
    ASSERT_TRUE(track.has_value()) << track.error().message;
    auto routes = routes_beside_map(folder);
    ASSERT_TRUE(routes.has_value());
    ASSERT_TRUE(routes->has_value()) << routes->error().message;
    const auto params = sim::car::CarParams::gt_v10();
    Line line = (**routes)[0].line;
    ASSERT_TRUE(Line::read_road(line, *track, params).has_value());
    line = *Line::skilled(line, *track, params, Skill{});
    const Drive d = drive_track_with(Pilot(), params, *track, line, 120, Fixed(18.0), &race::tick);
    ASSERT_TRUE(d.finish.has_value()) << "gave up: " << d.gave_up.has_value() << " at " << d.run.ticks;
    EXPECT_TRUE(d.clean);
    EXPECT_EQ(d.checkpoints_taken, 2u);
    EXPECT_EQ(track->checkpoints.size(), 2u);
}

TEST(PilotTrackDrive, AMissedCheckpointFinishesUnclean) {
    RoadSpec spec = tests::oval_road();
    Fixture f(spec);
    // The second gate moved far off the road: the car never passes it.
    f.track.checkpoints[1].gates[0].center += xyz(0, 0, 500);
    const Drive d = f.drive();
    EXPECT_FALSE(d.clean);
    EXPECT_EQ(d.checkpoints_taken, 1u);
}

// Stand-ins for the race step: the clock runs as in a race, the car is put
// where each case needs it, every wheel on the ground.
struct Scripted {
    static inline double speed = 0.0;          // m/s along +z
    static inline double aside = 0.0;          // m to the side while off
    static inline std::uint64_t off_from = 0;  // run ticks off the line, both ends included
    static inline std::uint64_t off_to = 0;
    static inline bool standing = false;  // on the spot, though moving

    static bool step(const sim::car::CarParams&, const track::Track&, race::RunState& run,
                     const sim::CarInput&) {
        ++run.ticks;
        if (run.ticks > race::countdown_ticks) {
            run.phase = race::Phase::Racing;
            ++run.racing_ticks;
        }
        const double z = standing ? 0.0 : speed * 0.005 * static_cast<double>(run.racing_ticks);
        const bool off = run.ticks >= off_from && run.ticks <= off_to;
        run.car.position = xyz(off ? aside : 0.0, 0.5, z);
        run.car.velocity = xyz(0, 0, speed);
        for (auto& wheel : run.car.wheels) wheel.in_contact = true;
        return false;
    }
    static void reset() {
        speed = aside = 0.0;
        off_from = off_to = 0;
        standing = false;
    }
};

RoadSpec long_straight() {
    RoadSpec spec;
    spec.centre = tests::straight_centre(1500, 2.0);
    spec.half_width = 6.0;
    return spec;
}

TEST(PilotTrackDrive, GivesUpByItsRules) {
    Fixture f(long_straight());
    struct Case {
        const char* label;
        double speed;
        bool standing;
        double aside;
        std::uint64_t off_from, off_to;
        std::optional<std::uint64_t> gives_up_at;
    };
    const Case cases[] = {
        // Slow from the first racing tick (racing tick 1): given up once 600
        // more racing ticks have passed.
        {"sitting still", 0.0, false, 0.0, 0, 0, race::countdown_ticks + 601},
        // Moving, but never nearer a further point than the first: past
        // max(tick of the furthest point, 240) + 2000.
        {"no progress", 5.0, true, 0.0, 0, 0, 2241},
        {"600 ticks off the line go on", 10.0, false, 20.0, 1000, 1600, std::nullopt},
        {"601 give up", 10.0, false, 20.0, 1000, 1601, 1601},
    };
    for (const Case& c : cases) {
        Scripted::reset();
        Scripted::speed = c.speed;
        Scripted::standing = c.standing;
        Scripted::aside = c.aside;
        Scripted::off_from = c.off_from;
        Scripted::off_to = c.off_to;
        const Drive d = f.drive(12, &Scripted::step);
        EXPECT_FALSE(d.clean) << c.label;
        EXPECT_FALSE(d.finish.has_value()) << c.label;
        if (!c.gives_up_at) {
            EXPECT_FALSE(d.gave_up.has_value()) << c.label << " gave up at " << d.gave_up->tick;
            // Out of time instead: 12 s and the countdown.
            EXPECT_EQ(d.run.ticks, 12u * 200u + race::countdown_ticks) << c.label;
            continue;
        }
        ASSERT_TRUE(d.gave_up.has_value()) << c.label;
        EXPECT_EQ(d.gave_up->tick, *c.gives_up_at) << c.label;
        EXPECT_EQ(d.gave_up->position, d.run.car.position) << c.label;
        EXPECT_EQ(d.inputs.size(), *c.gives_up_at) << c.label;
    }
}

bool restarting_step(const sim::car::CarParams& params, const track::Track& track, race::RunState& run,
                     const sim::CarInput& in) {
    const bool restart = race::tick(params, track, run, in);
    return restart || run.ticks == 300;
}

TEST(PilotTrackDrive, ARestartingStepGivesUpWithAWarning) {
    Fixture f(tests::oval_road());
    tests::Warnings log;
    const Drive d = f.drive(120, &restarting_step);
    ASSERT_TRUE(d.gave_up.has_value());
    EXPECT_EQ(d.gave_up->tick, 300u);
    EXPECT_FALSE(d.clean);
    ASSERT_EQ(log.warnings.size(), 1u);
    EXPECT_EQ(log.warnings[0], "the scripted driver never asks for a restart: ");
    // The drive ended on its own: the next one runs as usual.
    EXPECT_TRUE(f.drive().clean);
}

bool failing_step(const sim::car::CarParams& params, const track::Track& track, race::RunState& run,
                  const sim::CarInput& in) {
    const bool restart = race::tick(params, track, run, in);
    if (run.ticks == 1234) common::panic("a test step fails here");
    return restart;
}

bool stopping_step(const sim::car::CarParams& params, const track::Track& track, race::RunState& run,
                   const sim::CarInput& in) {
    const bool restart = race::tick(params, track, run, in);
    return restart || run.ticks == 1234;
}

TEST(PilotTrackDrive, AFailingStepLeavesItsReplay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Fixture f(tests::oval_road());
    // A folder of this process's own; the death test's child, started
    // afresh, finds it already set as its temporary folder.
    auto folder = std::filesystem::temp_directory_path();
    if (!folder.filename().string().starts_with("velarkin_pilot_panic_"))
        folder /= "velarkin_pilot_panic_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const char* old = std::getenv("TMPDIR");
    const std::string kept = old ? old : "";
    ::setenv("TMPDIR", folder.c_str(), 1);
    const auto path = folder / "sim_panic_oval_tick_1234.replay";
    const std::string said =
        "the simulation panicked on track oval at tick 1234: the run that got there, "
        "played from the grid, is " +
        path.string();
    const std::string pattern = std::regex_replace(said, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
    EXPECT_EXIT(f.drive(120, &failing_step), testing::ExitedWithCode(1),
                pattern + "\n.*\\[PANIC\\].*a test step fails here");

    // The replay holds the inputs up to and including the failing tick's:
    // the same run stopped there gives them.
    const Drive stopped = f.drive(120, &stopping_step);
    ASSERT_EQ(stopped.inputs.size(), 1234u);
    ASSERT_TRUE(std::filesystem::exists(path));
    const auto replay = race::Replay::load(path);
    EXPECT_EQ(replay.inputs, stopped.inputs);
    const auto redone = replay.try_simulate(f.params, f.track);
    ASSERT_TRUE(redone.has_value()) << redone.error().message;
    EXPECT_EQ(redone->ticks, 1234u);

    // Under a test's catcher the message still reaches it.
    std::filesystem::remove(path);
    EXPECT_EQ(race::test_support::panic_message([&] { f.drive(120, &failing_step); }),
              "a test step fails here");
    EXPECT_TRUE(std::filesystem::exists(path));

    if (old) {
        ::setenv("TMPDIR", kept.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    std::filesystem::remove_all(folder);
}

TEST(PilotTrackDrive, APanicReplaysNameKeepsToItsFolder) {
    EXPECT_EQ(panic_replay_name("oval", 1234), "sim_panic_oval_tick_1234.replay");
    EXPECT_EQ(panic_replay_name("../x", 1234), "sim_panic____x_tick_1234.replay");
    EXPECT_EQ(panic_replay_name("Big-Loop_2 é/", 7), "sim_panic_Big-Loop_2_____tick_7.replay");
}

}  // namespace
}  // namespace game::pilot
