// The parts of a race tick that need no car step, on boxes laid along the z
// axis and a flat ground built here: the run at the start, the off-the-map
// test, the checkpoints and the finish with their sub-tick times, and both
// kinds of respawn.

#include "game/race/run_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/sim/collision/triangle.hpp"
#include "game/tests/support/flat_ground.hpp"
#include "game/tests/support/numbers.hpp"

namespace {

using game::race::CheckpointPass;
using game::race::Phase;
using game::race::RaceTime;
using game::race::RunState;
using game::race::StartLine;
using game::race::ZoneState;
using game::sim::Fixed;
using game::sim::Vec3;
using game::sim::car::CarParams;
using game::track::Checkpoint;
using game::track::Obb;
namespace collision = game::sim::collision;

using game::tests::v;

using game::tests::flat_ground;

// A box across the z axis from z0 to z1.
Obb slab(double z0, double z1) {
    return Obb{.center = v(0, 1, 0.5 * (z0 + z1)),
               .axis0 = v(1, 0, 0),
               .axis1 = v(0, 1, 0),
               .axis2 = v(0, 0, 1),
               .half0 = Fixed(5.0),
               .half1 = Fixed(3.0),
               .half2 = Fixed(0.5 * (z1 - z0))};
}

const StartLine start{v(0, 1, 0), v(0, 0, 1)};
const game::sim::bodies::Pieces no_pieces;

struct Racing {
    CarParams params = CarParams::gt_v10();
    collision::CollisionWorld world = flat_ground();
    RunState run;

    explicit Racing(std::size_t checkpoints) {
        run = RunState::at_start(params, world, start, checkpoints, 2);
        run.phase = Phase::Racing;
    }

    // One racing tick in which the car moves from z0 to z1, through the
    // gates only (no car step).
    void tick(double z0, double z1, std::span<const Checkpoint> checkpoints, const Obb& finish) {
        run.previous_position = v(0, 1, z0);
        run.car.position = v(0, 1, z1);
        const std::uint64_t t0 = run.racing_ticks;
        run.racing_ticks += 1;
        const CheckpointPass pass = game::race::pass_checkpoints(run, checkpoints, finish, t0);
        game::race::cross_finish(run, finish, pass, t0);
    }
};

TEST(RunState, StartsCountingDownWithTheBrakeHeld) {
    const CarParams params = CarParams::gt_v10();
    const RunState run = RunState::at_start(params, flat_ground(), start, 3, 2);
    EXPECT_EQ(run.phase, Phase::Countdown);
    EXPECT_EQ(run.car.brake, Fixed(1.0));
    EXPECT_EQ(run.previous_position, run.car.position);
    EXPECT_EQ(run.passed, std::vector<bool>(3, false));
    EXPECT_EQ(run.checkpoint_times.size(), 3u);
    EXPECT_EQ(run.zone_states, std::vector<ZoneState>(2, ZoneState::Idle));
    EXPECT_EQ(run.ticks, 0u);
}

TEST(RunState, OffTheMapIsMoreThan100MetresBelowOrBeside) {
    const collision::Box bounds{v(-10, -5, -20), v(10, 5, 20)};
    const double below = std::nextafter(-105.0, -1e9);
    struct Case {
        Vec3 position;
        bool off;
    };
    const Case cases[] = {
        {v(0, -105, 0), false}, {v(0, below, 0), true},
        {v(-110, 0, 0), false}, {v(std::nextafter(-110.0, -1e9), 0, 0), true},
        {v(110, 0, 0), false},  {v(std::nextafter(110.0, 1e9), 0, 0), true},
        {v(0, 0, -120), false}, {v(0, 0, std::nextafter(120.0, 1e9)), true},
        {v(0, 1e6, 0), false},
    };
    for (const Case& c : cases) {
        RunState run;
        run.car.position = c.position;
        EXPECT_EQ(run.held_off_the_map(bounds), c.off) << c.position.debug();
    }
}

TEST(RunState, StoppingTheCarKeepsOnlyItsPlaceAndTheSurfaceItHit) {
    game::sim::car::CarState car;
    car.position = v(1, 2, 3);
    car.velocity = v(4, 5, 6);
    car.angular_velocity = v(1, 1, 1);
    for (auto& wheel : car.wheels) {
        wheel.omega = Fixed(30.0);
        wheel.travel_velocity = Fixed(0.5);
        wheel.offset_velocity = v(0, 0.1, 0);
        wheel.tilt_velocity = v(0.2, 0, 0);
    }
    car.impact = {.impulse = Fixed(9.0),
                  .body_impulse = Fixed(3.0),
                  .point = v(1, 1, 1),
                  .normal = v(0, 1, 0),
                  .surface = game::track::SurfaceKind::Ice,
                  .scraping = true,
                  .bumper = game::sim::car::BumperHit{}};
    game::race::stop_car(car);
    game::sim::car::CarState expected;
    expected.position = v(1, 2, 3);
    expected.impact.surface = game::track::SurfaceKind::Ice;
    EXPECT_EQ(car, expected);
}

TEST(RunState, AFinishInTheFirstRacingTickIsTimedWithinIt) {
    for (const double f : {0.009, 0.25, 0.5, 0.75, 0.99}) {
        Racing racing(0);
        // The finish box begins at z = 10, reached at fraction f of a 4 m step.
        racing.tick(10.0 - 4.0 * f, 14.0 - 4.0 * f, {}, slab(10, 12));
        ASSERT_EQ(racing.run.phase, Phase::Finished) << f;
        EXPECT_EQ(racing.run.finish_tick, 1u);
        EXPECT_EQ(racing.run.finish_time, RaceTime{static_cast<std::uint64_t>(std::floor(50 * f + 0.5))})
            << f;
    }
}

TEST(RunState, CheckpointsAndTheFinishAreTimedInTrackOrder) {
    const Obb finish = slab(20, 22);
    {
        // Two checkpoints in one tick, the second lying first along the path.
        Racing racing(2);
        const std::vector<Checkpoint> checkpoints{{{slab(6, 7)}}, {{slab(2, 3)}}};
        racing.tick(0, 8, checkpoints, finish);
        EXPECT_EQ(racing.run.checkpoint_times[0], RaceTime{38});  // 6/8 of a tick
        EXPECT_EQ(racing.run.checkpoint_times[1], RaceTime{13});  // 2/8, 12.5 rounded up
        EXPECT_EQ(racing.run.checkpoint_ticks, (std::vector<std::optional<std::uint64_t>>{1, 1}));
        EXPECT_EQ(racing.run.last_gate, slab(2, 3)) << "the later one in track order";
        EXPECT_EQ(racing.run.phase, Phase::Racing);
    }
    {
        // The finish entered before a checkpoint does not count; a later
        // entry does, never timed before the tick's last checkpoint.
        Racing racing(1);
        const std::vector<Checkpoint> checkpoints{{{slab(30, 31)}}};
        racing.tick(18, 21, checkpoints, finish);
        EXPECT_EQ(racing.run.phase, Phase::Racing);
        racing.tick(23, 32, checkpoints, finish);  // leaves the box, passes the checkpoint
        EXPECT_EQ(racing.run.phase, Phase::Racing);
        racing.tick(32, 16, checkpoints, finish);  // back into the finish box at 10/16
        EXPECT_EQ(racing.run.phase, Phase::Finished);
        EXPECT_EQ(racing.run.finish_tick, 3u);
        EXPECT_EQ(racing.run.finish_time, RaceTime{131});  // 2 ticks and 10/16
    }
    {
        // Already inside the finish box when the last checkpoint is passed:
        // the finish is timed at the checkpoint; starting a tick inside it,
        // no finish.
        Racing racing(1);
        const std::vector<Checkpoint> checkpoints{{{slab(21, 21.5)}}};
        Racing inside = racing;
        racing.tick(20.5, 21.25, checkpoints, finish);
        EXPECT_EQ(racing.run.phase, Phase::Finished);
        EXPECT_EQ(racing.run.finish_time, racing.run.checkpoint_times[0]);

        inside.run.passed[0] = true;
        inside.run.checkpoint_ticks[0] = 0;
        inside.run.checkpoint_times[0] = RaceTime{0};
        inside.tick(20.5, 21.5, checkpoints, finish);
        EXPECT_EQ(inside.run.phase, Phase::Racing);
    }
}

TEST(RunState, RespawnsPlaceTheCarAndKeepOrClearTheProgress) {
    Racing racing(1);
    RunState& run = racing.run;
    run.car.tick = 777;
    run.car.drivetrain.gear = 4;
    run.zone_states = {ZoneState::Fired, ZoneState::Touched};
    run.effects.turbo_left = 50;
    run.effects.triggered = 1u << 0;

    // No checkpoint yet: a respawn goes to the start line.
    game::race::respawn_at_checkpoint(run, racing.params, racing.world, start, Fixed(0.0), no_pieces);
    const auto at_start = game::sim::car::CarState::spawn_on_ground(racing.params, racing.world,
                                                                    start.position, start.direction);
    EXPECT_EQ(run.car.position, at_start.position);
    EXPECT_EQ(run.car.tick, 777u);
    EXPECT_EQ(run.car.drivetrain.gear, 1);
    EXPECT_EQ(run.respawns, 1u);
    EXPECT_EQ(run.previous_position, run.car.position);
    EXPECT_EQ(run.zone_states, std::vector<ZoneState>(2, ZoneState::Idle));
    EXPECT_EQ(run.effects.turbo_left, 0u);
    EXPECT_EQ(run.effects.triggered, 1u << 0);

    // Past a checkpoint on flat open ground: straight below its centre, with
    // the effects it had there and every kind ever triggered.
    const std::vector<Checkpoint> checkpoints{{{slab(10, 10.5)}}};
    run.car.velocity = v(0, 0, 20);
    run.effects.rocket_left = 30;
    run.effects.triggered |= 1u << 2;
    racing.tick(9, 11, checkpoints, slab(40, 41));
    run.effects = {};
    run.effects.triggered = 1u << 5;
    game::race::respawn_at_checkpoint(run, racing.params, racing.world, start, Fixed(0.0), no_pieces);
    EXPECT_EQ(run.car.position, game::sim::car::CarState::spawn_on_ground(racing.params, racing.world,
                                                                          v(0, 0, 10.25), v(0, 0, 1))
                                    .position);
    EXPECT_EQ(run.effects.rocket_left, 30u);
    EXPECT_EQ(run.effects.triggered, (1u << 0) | (1u << 2) | (1u << 5));
    EXPECT_EQ(run.respawns, 2u);
    EXPECT_TRUE(run.passed[0]);

    // Back to the start clears the progress; a respawn then goes there too.
    game::race::return_to_start(run, racing.params, racing.world, start, no_pieces);
    EXPECT_EQ(run.car.position, at_start.position);
    EXPECT_FALSE(run.passed[0]);
    EXPECT_FALSE(run.checkpoint_times[0]);
    EXPECT_FALSE(run.last_gate || run.car_at_checkpoint || run.effects_at_checkpoint);
    EXPECT_EQ(run.effects.rocket_left, 0u);
    EXPECT_EQ(run.effects.triggered, (1u << 0) | (1u << 2) | (1u << 5));
    game::race::respawn_at_checkpoint(run, racing.params, racing.world, start, Fixed(0.0), no_pieces);
    EXPECT_EQ(run.car.position, at_start.position);
    EXPECT_EQ(run.respawns, 4u);
}

}  // namespace
