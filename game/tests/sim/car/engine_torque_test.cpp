#include "game/sim/car/engine_torque.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/tests/sim/panic_text.hpp"

namespace {

using game::sim::Fixed;
using game::sim::car::engine_torque;
using game::sim::car::EngineParams;
using game::sim::car::EngineState;
using game::sim::testing::panic_text;

double rpm_of(double omega) {
    return omega * 9.549296585513721;
}

// A three-point curve rising from 100 to 300 N·m and falling to 200, whose
// last point sits exactly at the rpm that 500 rad/s reads as.
EngineParams small_engine() {
    return EngineParams{
        .torque_curve = {{Fixed(1000.0), Fixed(100.0)},
                         {Fixed(3000.0), Fixed(300.0)},
                         {Fixed(rpm_of(500.0)), Fixed(200.0)}},
        .friction_a = Fixed(0.0),
        .friction_b = Fixed(0.0),
        .inertia = Fixed(0.05),
        .idle_rpm = Fixed(800.0),
        .limiter_rpm = Fixed(20000.0),
        .limiter_soft_rpm = Fixed(500.0),
    };
}

EngineState running_at(double omega) {
    EngineState state;
    state.omega = Fixed(omega);
    return state;
}

double torque_at(const EngineParams& engine, double omega, double throttle, double multiplier = 1.0) {
    EngineState state = running_at(omega);
    return engine_torque(engine, state, Fixed(throttle), Fixed(multiplier)).to_f64();
}

TEST(EngineTorque, FullThrottleFollowsTheCurveFlatBeyondItsEnds) {
    const EngineParams engine = small_engine();
    const struct {
        double omega;
        double torque;
    } cases[] = {
        {0.0, 100.0},                         // below the first point
        {1000.0 / 9.549296585513721, 100.0},  // about the first point
        {2000.0 / 9.549296585513721, 200.0},  // halfway up the first segment
        {3000.0 / 9.549296585513721, 300.0},
        {500.0, 200.0},  // exactly at the last point's rpm
        {900.0, 200.0},  // beyond it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "omega " << c.omega);
        EXPECT_NEAR(torque_at(engine, c.omega, 1.0), c.torque, 1e-9);
    }
    EXPECT_EQ(torque_at(engine, 500.0, 1.0), 200.0);
}

TEST(EngineTorque, ThrottleIsClampedAndOnlyDrivingTorqueIsMultiplied) {
    EngineParams engine = small_engine();
    engine.friction_a = Fixed(8.5);
    engine.friction_b = Fixed(0.001445);
    const double omega = 400.0;  // well above idle
    const double friction = 8.5 + 0.001445 * rpm_of(omega);

    // Closed throttle above idle: the engine brakes with its own friction,
    // and a power multiplier does not make that stronger.
    EXPECT_NEAR(torque_at(engine, omega, 0.0), -friction, 1e-12);
    EXPECT_NEAR(torque_at(engine, omega, -3.0), -friction, 1e-12);
    EXPECT_NEAR(torque_at(engine, omega, 0.0, 1.6), -friction, 1e-12);

    const double full = torque_at(engine, omega, 1.0);
    EXPECT_GT(full, 0.0);
    EXPECT_EQ(torque_at(engine, omega, 7.0), full);
    EXPECT_NEAR(torque_at(engine, omega, 1.0, 1.6), full * 1.6, 1e-9);
}

TEST(EngineTorque, TheIdleGovernorHoldsAStallingEngineUp) {
    EngineParams engine = small_engine();
    engine.friction_a = Fixed(8.5);

    EngineState stalled = running_at(82.0);  // a little below the 800 rpm idle
    const double torque = engine_torque(engine, stalled, Fixed(0.0), Fixed(1.0)).to_f64();
    EXPECT_GT(torque, 0.0);
    EXPECT_GT(stalled.effective_throttle.to_f64(), 0.0);
    EXPECT_FALSE(stalled.limiter_active);

    // A stronger engine needs less of its throttle to get there.
    EngineState boosted = running_at(82.0);
    engine_torque(engine, boosted, Fixed(0.0), Fixed(2.0));
    EXPECT_LT(boosted.effective_throttle.to_f64(), stalled.effective_throttle.to_f64());
}

TEST(EngineTorque, TheLimiterFadesTheThrottleToWhatHoldsTheEngine) {
    EngineParams engine = small_engine();
    engine.friction_a = Fixed(8.5);
    engine.limiter_rpm = Fixed(rpm_of(600.0));  // on the flat end of the curve, 200 N·m

    EngineState below = running_at(520.0);  // more than the soft band under it
    engine_torque(engine, below, Fixed(1.0), Fixed(1.0));
    EXPECT_FALSE(below.limiter_active);
    EXPECT_EQ(below.effective_throttle.to_f64(), 1.0);

    EngineState at = running_at(600.0);
    const double torque = engine_torque(engine, at, Fixed(1.0), Fixed(1.0)).to_f64();
    EXPECT_TRUE(at.limiter_active);
    EXPECT_NEAR(at.effective_throttle.to_f64(), 8.5 / (200.0 + 8.5), 1e-15);
    EXPECT_NEAR(torque, 0.0, 1e-12);
    EXPECT_EQ(at.omega.to_f64(), 600.0) << "the law reads the engine's speed, it does not change it";
}

TEST(EngineTorque, AnEmptyCurveOrASpeedThatIsNoNumberStops) {
    EngineParams empty = small_engine();
    empty.torque_curve.clear();
    EXPECT_EQ(panic_text([&] { torque_at(empty, 100.0, 1.0); }),
              "index 0 is out of range for a torque curve of 0 points");
    EXPECT_TRUE(panic_text([&] {
                    torque_at(small_engine(), std::numeric_limits<double>::quiet_NaN(), 1.0);
                }).starts_with("a simulation value is not a number"));
}

}  // namespace
