// The clutch as the driveline rows carry it: it slips at its capacity, never
// drags the engine below idle, the pedal and neutral take the engine off the
// wheels, and a car driving along with the pedal up has it locked.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/sim/car/step/step.hpp"
#include "game/tests/sim/car/step/course.hpp"

namespace game::sim::car::step {
namespace {

using testing::v3;

TEST(Clutch, SlipsAtItsCapacityAndLetsGoWithThePedal) {
    const CarParams params = CarParams::gt_v10();
    const collision::CollisionWorld world = testing::flat_world();
    const Surroundings around{world, {}, {}, 0};
    const double most = params.drivetrain.clutch_max_torque.to_f64();
    const double idle = params.engine.idle_rpm.to_f64() * 0.10471975511965977;
    struct Case {
        const char* what;
        std::int8_t gear;
        double clutch;  // pedal, 1 = down
        double brake;
        double throttle;
        double torque;  // the clutch torque after the run, as a share of its capacity (< 0: below 0.999)
        bool locked;
        bool engine_free;  // revving above idle with the car held
        bool engine_at_idle = false;
    };
    const std::vector<Case> cases = {
        {"held on the brakes, pedal most of the way down", 1, 0.8, 1.0, 1.0, 1.0, false, true},
        // The clutch could take more than the engine gives, but never drags it below idle.
        {"held on the brakes, pedal half down", 1, 0.5, 1.0, 1.0, -1.0, false, false, true},
        {"pedal down", 1, 1.0, 1.0, 1.0, 0.0, false, true},
        {"neutral", 0, 0.0, 1.0, 1.0, 0.0, false, true},
        {"driving along with the pedal up", 2, 0.0, 0.0, 0.3, -1.0, true, false},
    };
    for (const Case& c : cases) {
        CarState state = CarState::spawn_on_ground(params, world, v3(0, 0, 0), v3(0, 0, 1));
        state.drivetrain.gear = c.gear;
        if (c.gear == 2) state.velocity = v3(0, 0, 10);
        CarInput in;
        in.clutch = Fixed(c.clutch);
        in.brake = Fixed(c.brake);
        in.handbrake = Fixed(c.brake);
        in.throttle = Fixed(c.throttle);
        for (int tick = 0; tick < 200; ++tick) step_among(params, state, in, around, Modifiers{}, nullptr);
        ASSERT_FALSE(state.insanity()) << c.what;
        const double e = std::clamp(1.0 - c.clutch, 0.0, 1.0);
        const double capacity = most * e * e * (3.0 - 2.0 * e);
        const double torque = state.drivetrain.clutch_torque.to_f64();
        if (c.torque < 0.0) {
            EXPECT_LT(std::abs(torque), 0.999 * capacity) << c.what;
            EXPECT_GT(std::abs(torque), 0.0) << c.what;
        } else {
            EXPECT_NEAR(std::abs(torque), c.torque * capacity, 1e-9 * most) << c.what;
        }
        EXPECT_EQ(state.drivetrain.clutch_locked, c.locked) << c.what;
        if (c.engine_at_idle) {
            EXPECT_NEAR(state.engine.omega.to_f64(), idle, 1.0) << c.what;
        }
        if (c.engine_free) {
            EXPECT_GT(state.engine.omega.to_f64(), idle * 1.5) << c.what;
            EXPECT_LT(state.velocity.length().to_f64(), 0.05) << c.what;
        }
    }
}

}  // namespace
}  // namespace game::sim::car::step
