#include "game/sim/assist/launch_aid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/tests/sim/panic_text.hpp"

namespace {

using game::sim::Fixed;
using game::sim::assist::launch_target;
using game::sim::assist::pedal_for_capacity;
using game::sim::car::CarParams;
using game::sim::testing::panic_text;

constexpr double rad_s_per_rpm = 0.10471975511965977;
const double step = std::ldexp(1.0, -20);

double capacity(double pedal, double full) {
    const double engaged = std::clamp(1.0 - pedal, 0.0, 1.0);
    return (3.0 - 2.0 * engaged) * (engaged * engaged) * full;
}

TEST(PedalForCapacity, FindsThePedalThatPassesTheWantedTorque) {
    const double full = 851.0;
    EXPECT_NEAR(pedal_for_capacity(Fixed(full), Fixed(0.0)).to_f64(), 1.0, step);
    EXPECT_NEAR(pedal_for_capacity(Fixed(full), Fixed(full)).to_f64(), 0.0, step);
    EXPECT_NEAR(pedal_for_capacity(Fixed(full), Fixed(2.0 * full)).to_f64(), 0.0, step);

    for (const double wanted : {1.0, 100.0, 425.5, 700.0, 850.0}) {
        SCOPED_TRACE(wanted);
        const double pedal = pedal_for_capacity(Fixed(full), Fixed(wanted)).to_f64();
        // The answer brackets the wanted torque within one halving.
        EXPECT_GE(capacity(pedal - step, full), wanted);
        EXPECT_LE(capacity(pedal + step, full), wanted);
    }
}

TEST(LaunchTarget, AimsAtPeakTorqueEasedTowards8200RpmAsTheWheelsCatchUp) {
    const CarParams car = CarParams::gt_v10();  // peak torque at 12950 rpm, idle 2300
    const double base = 12950.0 * rad_s_per_rpm;
    const double aim = 8200.0 * rad_s_per_rpm;
    const struct {
        double throttle, wheel_side, target;
    } cases[] = {
        {1.0, 0.0, base},
        {1.0, aim / 2.0, (base + aim) / 2.0},
        {1.0, aim, aim},
        {1.0, 3.0 * aim, aim},
        {1.0, -50.0, base},
        {5.0, aim, aim},  // throttle clamped to 1
        {0.0, 0.0, 2300.0 * rad_s_per_rpm},
        {0.5, 0.0, (2300.0 + (12950.0 - 2300.0) * 0.5) * rad_s_per_rpm},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.throttle << " " << c.wheel_side);
        EXPECT_NEAR(launch_target(car, Fixed(c.throttle), Fixed(c.wheel_side)).to_f64(), c.target, 1e-9);
    }
}

TEST(LaunchTarget, APeakBelow8200RpmIsTheTargetWhateverTheWheelsDo) {
    CarParams car = CarParams::gt_v10();
    car.engine.torque_curve = {{Fixed(1000.0), Fixed(100.0)},
                               {Fixed(6000.0), Fixed(400.0)},
                               {Fixed(7000.0), Fixed(400.0)},  // a tie keeps the first
                               {Fixed(9000.0), Fixed(300.0)}};
    for (const double wheel_side : {0.0, 300.0, 5000.0}) {
        EXPECT_NEAR(launch_target(car, Fixed(1.0), Fixed(wheel_side)).to_f64(), 6000.0 * rad_s_per_rpm, 1e-9);
    }
}

TEST(LaunchTarget, AnEmptyCurveOrAZeroAimStops) {
    CarParams empty = CarParams::gt_v10();
    empty.engine.torque_curve.clear();
    EXPECT_EQ(panic_text([&] { launch_target(empty, Fixed(1.0), Fixed(0.0)); }),
              "index 0 is out of range for a torque curve of 0 points");

    CarParams no_idle = CarParams::gt_v10();
    no_idle.engine.idle_rpm = Fixed(0.0);
    EXPECT_EQ(panic_text([&] { launch_target(no_idle, Fixed(0.0), Fixed(10.0)); }),
              "division by zero: 10.0000 / 0");
}

}  // namespace
