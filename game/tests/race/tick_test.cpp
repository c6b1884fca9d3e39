// The race step on a course built in code: the countdown, the flags, the
// off-the-map hold, broken cars, and a finish timed within its tick.

#include "game/race/tick.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include "common/log.hpp"
#include "game/sim/debug_form.hpp"
#include "game/tests/race/course_track.hpp"

#include "game/sim/bodies/assemble.hpp"
#include "game/sim/bodies/piece_node.hpp"
#include "game/wire/car_state_hash.hpp"

namespace game::race {
namespace {

using course::v3;
using sim::CarInput;
using sim::Fixed;
using sim::car::CarParams;

struct LogLine {
    std::string target;
    common::log::Level level;
    std::string message;
};

struct LogLines {
    std::vector<LogLine> lines;
    LogLines() { common::log::set_test_sink(&LogLines::take, this); }
    ~LogLines() { common::log::set_test_sink(nullptr, nullptr); }
    static void take(std::string_view target, common::log::Level level, std::string_view message,
                     void* self) {
        static_cast<LogLines*>(self)->lines.push_back({std::string(target), level, std::string(message)});
    }
};

CarInput throttle() {
    CarInput in;
    in.throttle = Fixed(1.0);
    return in;
}

CarInput restart() {
    CarInput in;
    in.restart = true;
    return in;
}

struct Course {
    CarParams params = CarParams::gt_v10();
    track::Track track = course::course_track();
    RunState run = RunState::at_start(params, track);

    bool step(const CarInput& in) { return tick(params, track, run, in); }

    void count_down() {
        CarInput first = throttle();
        first.shift_up = true;  // into first gear while the brakes hold
        ASSERT_FALSE(step(first));
        for (std::uint64_t t = 1; t < countdown_ticks; ++t) ASSERT_FALSE(step(throttle()));
    }

    // Full throttle until the car has passed z, at most `limit` ticks.
    void drive_past(double z, int limit) {
        for (int t = 0; t < limit && run.car.position.z.to_f64() < z; ++t) ASSERT_FALSE(step(throttle()));
        ASSERT_GE(run.car.position.z.to_f64(), z);
    }
};

TEST(RaceTick, CountsDown240TicksWithTheBrakesHeldThenRaces) {
    Course c;
    const sim::Vec3 start = c.run.car.position;
    CarInput flags = throttle();
    flags.respawn = true;
    flags.to_start = true;
    CarInput first = throttle();
    first.shift_up = true;
    for (std::uint64_t t = 0; t < countdown_ticks; ++t) {
        ASSERT_EQ(c.run.phase, Phase::Countdown) << t;
        ASSERT_FALSE(c.step(t == 0 ? first : flags));
    }
    // The respawn and back-to-start flags are ignored, and full throttle in
    // first gear moved the car by less than a centimetre.
    EXPECT_EQ(c.run.phase, Phase::Racing);
    EXPECT_EQ(c.run.ticks, countdown_ticks);
    EXPECT_EQ(c.run.racing_ticks, 0u);
    EXPECT_EQ(c.run.respawns, 0u);
    EXPECT_EQ(c.run.car.drivetrain.gear, 1);
    EXPECT_LT((c.run.car.position - start).length().to_f64(), 0.01);

    // The 241st call is the first racing tick; then the car drives away.
    ASSERT_FALSE(c.step(throttle()));
    EXPECT_EQ(c.run.racing_ticks, 1u);
    for (int t = 0; t < 200; ++t) ASSERT_FALSE(c.step(throttle()));
    EXPECT_GT(c.run.car.position.z.to_f64(), start.z.to_f64() + 1.0);
    EXPECT_EQ(c.run.racing_ticks, 201u);

    // A restart asks the caller to start over and changes nothing.
    const RunState before = c.run;
    EXPECT_TRUE(c.step(restart()));
    EXPECT_EQ(c.run.ticks, before.ticks);
    EXPECT_EQ(c.run.car, before.car);
}

TEST(RaceTick, AFinishInTheFirstRacingTickIsTimedWithinIt) {
    Course c;
    c.track.checkpoints.clear();
    c.run = RunState::at_start(c.params, c.track);
    for (std::uint64_t t = 0; t < countdown_ticks; ++t) ASSERT_FALSE(c.step(CarInput{}));
    ASSERT_EQ(c.run.phase, Phase::Racing);
    // Rolling at 20 m/s the car covers about 0.1 m in the tick; the finish
    // box begins 0.03 m ahead, so it is entered about 0.3 into the tick.
    c.run.car.velocity = v3(0, 0, 20);
    const double z0 = c.run.car.position.z.to_f64();
    c.track.finish = course::across(z0 + 0.03, z0 + 1.0);
    ASSERT_FALSE(c.step(CarInput{}));
    const double f = 0.03 / (c.run.car.position.z.to_f64() - z0);
    ASSERT_GT(f, 0.2);
    ASSERT_LT(f, 0.4);
    EXPECT_EQ(c.run.phase, Phase::Finished);
    EXPECT_EQ(c.run.finish_tick, 1u);
    EXPECT_EQ(c.run.finish_time, RaceTime{static_cast<std::uint64_t>(std::floor(50.0 * f + 0.5))});
}

TEST(RaceTick, RespawnsByTheGateOrAtTheStartWhileRacingOnly) {
    Course c;
    c.count_down();
    c.drive_past(25.0, 2000);
    ASSERT_EQ(c.run.passed, std::vector<bool>{true});
    const std::uint64_t car_ticks = c.run.car.tick;

    // On flat ground the car comes back straight below the gate's centre
    // (ring 0), facing through the gate, in first gear.
    CarInput respawn;
    respawn.respawn = true;
    ASSERT_FALSE(c.step(respawn));
    EXPECT_NEAR(c.run.car.position.x.to_f64(), 0.0, 0.01);
    EXPECT_NEAR(c.run.car.position.z.to_f64(), 20.0, 0.01);
    EXPECT_GT(c.run.car.orientation.rotate(v3(0, 0, 1)).z.to_f64(), 0.99);
    EXPECT_EQ(c.run.car.drivetrain.gear, 1);
    EXPECT_EQ(c.run.car.tick, car_ticks + 1);
    EXPECT_EQ(c.run.respawns, 1u);
    EXPECT_EQ(c.run.passed, std::vector<bool>{true});

    // Back to the start clears the progress; a respawn then goes to the start.
    CarInput to_start;
    to_start.to_start = true;
    ASSERT_FALSE(c.step(to_start));
    EXPECT_NEAR(c.run.car.position.z.to_f64(), 0.0, 0.01);
    EXPECT_EQ(c.run.passed, std::vector<bool>{false});
    EXPECT_FALSE(c.run.last_gate);
    ASSERT_FALSE(c.step(respawn));
    EXPECT_NEAR(c.run.car.position.z.to_f64(), 0.0, 0.01);
    EXPECT_EQ(c.run.respawns, 3u);

    // Once finished, the flags are ignored, the car coasts and the result
    // stays.
    c.drive_past(125.0, 4000);
    ASSERT_EQ(c.run.phase, Phase::Finished);
    const RunState finished = c.run;
    for (int t = 0; t < 50; ++t) {
        CarInput both = throttle();
        both.respawn = true;
        both.to_start = t % 2 == 0;
        ASSERT_FALSE(c.step(both));
    }
    EXPECT_EQ(c.run.respawns, finished.respawns);
    EXPECT_EQ(c.run.finish_tick, finished.finish_tick);
    EXPECT_EQ(c.run.finish_time, finished.finish_time);
    EXPECT_EQ(c.run.racing_ticks, finished.racing_ticks);
    EXPECT_EQ(c.run.ticks, finished.ticks + 50);
    EXPECT_LT(c.run.car.speed(), finished.car.speed());
}

TEST(RaceTick, ExactlyAHundredMetresBelowTheTrackIsStillOnTheMap) {
    struct Case {
        double y;
        std::uint64_t car_ticks;  // car steps in two ticks
    };
    // At exactly 100 m below the floor the car is stepped, falls past the
    // line and is held; a hair lower it is held at once.
    const Case cases[] = {{-100.0, 1}, {std::nextafter(-100.0, -1e9), 0}};
    for (const Case& c : cases) {
        Course course;
        course.run.phase = Phase::Racing;
        course.run.car.position.y = Fixed(c.y);
        const std::uint64_t car_ticks = course.run.car.tick;
        for (int t = 0; t < 2; ++t) ASSERT_FALSE(course.step(throttle()));
        EXPECT_TRUE(course.run.held_off_the_map(course.track)) << c.y;
        EXPECT_EQ(course.run.car.tick, car_ticks + c.car_ticks) << c.y;
        EXPECT_EQ(course.run.car.velocity, sim::Vec3{}) << c.y;
        // The race clock runs on while the car hangs still.
        EXPECT_EQ(course.run.ticks, 2u) << c.y;
        EXPECT_EQ(course.run.racing_ticks, 2u) << c.y;
    }

    // Held off the map through the countdown, a run still starts racing.
    Course below;
    below.run.car.position.y = Fixed(-200.0);
    for (std::uint64_t t = 0; t < countdown_ticks; ++t) ASSERT_FALSE(below.step(CarInput{}));
    EXPECT_EQ(below.run.phase, Phase::Racing);
    EXPECT_EQ(below.run.racing_ticks, 0u);
}

TEST(RaceTick, ACarBrokenByItsStepIsLoggedOnceAndStaysBroken) {
    LogLines log;
    Course c;
    // Far out, but within a track made that wide: the step carries the car
    // over the edge of the world.
    c.track.bounds = sim::collision::Box{v3(-200000, 0, -200000), v3(200000, 0, 200000)};
    c.run.car.position = v3(99999.9, 10, 0);
    c.run.car.velocity = v3(100, 0, 0);
    const std::uint64_t ticks = c.run.ticks;
    EXPECT_TRUE(c.step(CarInput{}));
    const auto reason = c.run.car.insanity();
    ASSERT_TRUE(reason);
    EXPECT_EQ(c.run.ticks, ticks);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].target, "game::sim::race");
    EXPECT_EQ(log.lines[0].level, common::log::Level::error);
    EXPECT_EQ(log.lines[0].message,
              fmt::format("the car broke on tick {} of its run, which starts over: {}. The whole car: {}",
                          ticks, *reason, sim::debug_text(c.run.car)));

    // Already broken: every call says so, logs nothing and changes nothing.
    const std::uint64_t hash = wire::hash_car_state(c.run.car);
    for (int t = 0; t < 3; ++t) EXPECT_TRUE(c.step(throttle()));
    EXPECT_EQ(wire::hash_car_state(c.run.car), hash);
    EXPECT_EQ(c.run.ticks, ticks);
    EXPECT_EQ(log.lines.size(), 1u);
}

// Pieces of one box body each, as a map gives them: `size` (m) and `mass`
// (kg) at `position`, with the piece's own keys in `keys`.
struct Crate {
    std::string name;
    nlohmann::json keys;
    double size = 0.8;
    double mass = 20.0;
    sim::Vec3 position;
};

sim::bodies::Pieces assembled(const std::vector<Crate>& crates) {
    std::vector<sim::bodies::PieceNode> nodes;
    for (const Crate& c : crates) {
        sim::bodies::PieceNode node = sim::bodies::PieceNode::read("phys_piece_" + c.name, c.keys).value();
        const nlohmann::json body = {{"body_shape", "box"},
                                     {"body_size", {c.size, c.size, c.size}},
                                     {"body_mass", c.mass},
                                     {"body_material", "wood"}};
        EXPECT_TRUE(node.child("phys_body_" + c.name, body, {c.position, sim::Quat::identity()}));
        nodes.push_back(std::move(node));
    }
    return sim::bodies::file::assemble(std::move(nodes)).value();
}

TEST(RaceTick, LoosePiecesAreSteppedWithTheCarAndPutBackByARespawn) {
    Course c;
    // A crate on the road 10 m ahead, and one off the road held until one
    // second into the race (as the track holds a piece with a release time
    // that no mover holds).
    c.track.pieces = assembled(
        {{"crate", {{"piece_kind", "crate"}}, 0.8, 20.0, v3(0, 0.4, 10)},
         {"held", {{"piece_kind", "crate"}, {"piece_release_secs", 1.0}}, 0.8, 20.0, v3(30, 0.4, 0)}});
    c.track.pieces.pieces[1].held = true;
    c.run = RunState::at_start(c.params, c.track);
    const sim::Vec3 crate = c.run.pieces.pieces[0]->bodies[0].position;
    const RunState at_start = c.run;
    c.count_down();
    // Untouched pieces stay shared with a copy of the run.
    EXPECT_EQ(c.run.pieces.pieces[0].get(), at_start.pieces.pieces[0].get());

    c.drive_past(15.0, 2000);
    EXPECT_GT((c.run.pieces.pieces[0]->bodies[0].position - crate).length().to_f64(), 0.5);
    EXPECT_EQ(at_start.pieces.pieces[0]->bodies[0].position, crate);
    EXPECT_FALSE(c.run.pieces.pieces[1]->held);
    EXPECT_TRUE(c.run.pieces.pieces[1]->released);

    // Back to the start, the crate is back on the road. The held crate is
    // held again and, its time long past, let go again in the same tick.
    CarInput to_start;
    to_start.to_start = true;
    ASSERT_FALSE(c.step(to_start));
    EXPECT_EQ(*c.run.pieces.pieces[0], *at_start.pieces.pieces[0]);
    EXPECT_EQ(c.run.pieces.pieces[1]->bodies, at_start.pieces.pieces[1]->bodies);
    EXPECT_TRUE(c.run.pieces.pieces[1]->released);
}

TEST(RaceTick, BrokenPiecesEndTheRunLikeABrokenCar) {
    LogLines log;
    Course c;
    // A heavy block high above the course, awake and falling at just under
    // the fastest a body may move: this tick's gravity takes it over.
    c.track.pieces = assembled({{"block", {{"piece_kind", "block"}}, 1.0, 1e5, v3(500, 1000, 500)}});
    c.run = RunState::at_start(c.params, c.track);
    sim::bodies::PieceRun& block = c.run.pieces.pieces[0].make_unique();
    block.awake = true;
    block.bodies[0].velocity = v3(0, -499.99, 0);
    const std::uint64_t ticks = c.run.ticks;
    EXPECT_TRUE(c.step(CarInput{}));
    const auto reason = c.run.pieces.insanity();
    ASSERT_TRUE(reason);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message,
              fmt::format("the car broke on tick {} of its run, which starts over: {}. The whole car: {}",
                          ticks, *reason, sim::debug_text(c.run.car)));

    // Broken before the tick: true at once, nothing logged, nothing changed.
    const sim::car::CarState car = c.run.car;
    EXPECT_TRUE(c.step(CarInput{}));
    EXPECT_EQ(c.run.car, car);
    EXPECT_EQ(c.run.ticks, ticks);
    EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
}  // namespace game::race
