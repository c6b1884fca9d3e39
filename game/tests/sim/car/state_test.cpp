#include "game/sim/car/state.hpp"

#include <functional>

#include <gtest/gtest.h>

#include "game/sim/car/params.hpp"
#include "game/sim/debug_form.hpp"
#include "game/tests/sim/panic_text.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::car {
namespace {

using testing::panic_text;

using game::tests::v;

bool starts_with(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

TEST(CarState, InsanityNamesTheFirstBoundBroken) {
    struct Case {
        const char* what;
        std::function<void(CarState&)> change;
        std::string start;  // of the text; "" when every bound holds
    };
    const Case cases[] = {
        {"at rest", [](CarState&) {}, ""},
        {"fast but sound", [](CarState& s) { s.velocity = v(700, 0, 700); }, ""},
        {"far away", [](CarState& s) { s.position = v(0, -100000, 0); },
         "car left the world at tick 7: Vec3 { x: 0.000000, y: -100000.000000, z: 0.000000 }"},
        {"far away and fast",
         [](CarState& s) {
             s.position = v(1e6, 0, 0);
             s.velocity = v(5000, 0, 0);
         },
         "car left the world at tick 7: "},
        {"fast by the square only", [](CarState& s) { s.velocity = v(999, 0, 999); },
         "car speed insane at tick 7: Vec3 { x: 999.000000, y: 0.000000, z: 999.000000 }"},
        {"spinning", [](CarState& s) { s.angular_velocity = v(0, -150, 0); },
         "car spin insane at tick 7: ang Vec3 { x: 0.000000, y: -150.000000, z: 0.000000 } vel Vec3 { x: "
         "0.000000, "
         "y: 0.000000, z: 0.000000 } pos Vec3 { x: 0.000000, y: 0.000000, z: 0.000000 } up Vec3 { x: "
         "0.000000, y: "
         "1.000000, z: 0.000000 } impact ImpactInfo { impulse: 0.000000, body_impulse: 0.000000, point: Vec3 "
         "{ x: "
         "0.000000, y: 0.000000, z: 0.000000 }, normal: Vec3 { x: 0.000000, y: 0.000000, z: 0.000000 }, "
         "surface: "
         "Asphalt, scraping: false, bumper: None } wheels [\n    WheelState {\n        omega: 0.000000,\n"},
        {"spinning by the square only", [](CarState& s) { s.angular_velocity = v(110, 0, 110); },
         "car spin insane at tick 7: "},
        {"wheel off its strut",
         [](CarState& s) {
             s.wheels[3].travel = Fixed(-1.0);
             s.wheels[1].omega = Fixed(2000.0);
         },
         "wheel 1 came off its strut at tick 7: WheelState { omega: 2000.000000, travel: 0.000000, "},
        {"wheel travel exactly 1", [](CarState& s) { s.wheels[0].travel = Fixed(1.0); },
         "wheel 0 came off its strut at tick 7: WheelState { omega: 0.000000, travel: 1.000000, "},
        {"not a number", [](CarState& s) { s.velocity.y = Fixed(std::numeric_limits<double>::quiet_NaN()); },
         "car speed insane at tick 7: "},
    };
    for (const Case& c : cases) {
        CarState state;
        state.tick = 7;
        c.change(state);
        const std::optional<std::string> text = state.insanity();
        if (c.start.empty()) {
            EXPECT_EQ(text, std::nullopt) << c.what;
            continue;
        }
        ASSERT_TRUE(text) << c.what;
        EXPECT_TRUE(starts_with(*text, c.start)) << c.what << ": " << *text;
    }
}

TEST(CarState, WheelCentreHangsBelowItsHardpoint) {
    const CarParams car = CarParams::gt_v10();
    CarState state;
    state.position = v(10, 1, -4);
    state.wheels[1].travel = Fixed(0.05);
    // 0.85 across, 0.4 − (0.25 − 0.05) = 0.2 up, 1.62 forward, turned a half turn about y.
    state.orientation = {Fixed(0.0), Fixed(1.0), Fixed(0.0), Fixed(0.0)};
    const Vec3 c = state.wheel_center(car, 1);
    EXPECT_NEAR(c.x.to_f64(), 10 + 0.85, 1e-12);
    EXPECT_NEAR(c.y.to_f64(), 1.2, 1e-12);
    EXPECT_NEAR(c.z.to_f64(), -4 - 1.62, 1e-12);
    EXPECT_EQ(panic_text([&] { state.wheel_center(car, 4); }),
              "wheel index 4 is out of range for a car of 4 wheels");
}

TEST(CarState, WheelTurnSteersAboutUpAndCambersAboutTheNose) {
    const Quat straight = wheel_turn(Fixed(0.0), Fixed(1.0), Fixed(0.0));
    EXPECT_EQ(straight.vector(), v(0, 0, 0));
    EXPECT_NEAR(straight.w.to_f64(), 1.0, 1e-6);  // the software cosine is a little above 1 at 0
    // Steering only turns about y, by −steer.
    const Quat steered = wheel_turn(Fixed(0.3), Fixed(-1.0), Fixed(0.0));
    EXPECT_EQ(steered.x, Fixed(0.0));
    EXPECT_EQ(steered.z, Fixed(0.0));
    EXPECT_NEAR(steered.y.to_f64(), -0.14943813247359922, 1e-6);
    // Camber turns about z by −side · camber: the two sides lean opposite ways.
    const Quat left = wheel_turn(Fixed(0.0), Fixed(1.0), Fixed(-0.035));
    const Quat right = wheel_turn(Fixed(0.0), Fixed(-1.0), Fixed(-0.035));
    EXPECT_EQ(left.z, -right.z);
    EXPECT_GT(left.z, Fixed(0.0));
}

TEST(CarState, Speeds) {
    CarState state;
    EXPECT_EQ(state.speed(), Fixed(0.0));
    state.velocity = v(3, 0, -4);
    EXPECT_EQ(state.speed(), Fixed(5.0));

    // Standing still on a belt that moves at 5 m/s the way the car faces.
    state.velocity = v(0, 0, 0);
    state.orientation = {Fixed(0.0), Fixed(0.7071067811865476), Fixed(0.0), Fixed(0.7071067811865476)};
    for (WheelState& w : state.wheels) w.ground_velocity = v(5, 0, 0);
    EXPECT_NEAR(state.forward_speed().to_f64(), -5.0, 1e-12);
    state.velocity = v(5, 0, 0);
    EXPECT_NEAR(state.forward_speed().to_f64(), 0.0, 1e-12);
}

TEST(DebugForm, OneLineAndMultiLine) {
    ImpactInfo impact;
    impact.surface = track::SurfaceKind::Mud;
    impact.bumper = BumperHit{v(1, 2, 3), v(0, 1, 0), Fixed(4.5), Fixed(-0.25)};
    EXPECT_EQ(
        debug_text(impact),
        "ImpactInfo { impulse: 0.000000, body_impulse: 0.000000, point: Vec3 { x: 0.000000, y: 0.000000, z: "
        "0.000000 }, normal: Vec3 { x: 0.000000, y: 0.000000, z: 0.000000 }, surface: Mud, scraping: false, "
        "bumper: Some(BumperHit { point: Vec3 { x: 1.000000, y: 2.000000, z: 3.000000 }, normal: Vec3 { x: "
        "0.000000, y: 1.000000, z: 0.000000 }, closing: 4.500000, thrown: -0.250000 }) }");
    const DrivetrainState drivetrain{-1, Fixed(0.5), true, Fixed(2.0), 3};
    EXPECT_EQ(debug_text_pretty(std::array{drivetrain}),
              "[\n"
              "    DrivetrainState {\n"
              "        gear: -1,\n"
              "        shift_timer: 0.500000,\n"
              "        clutch_locked: true,\n"
              "        clutch_torque: 2.000000,\n"
              "        refused_shifts: 3,\n"
              "    },\n"
              "]");
    EXPECT_EQ(debug_text_pretty(std::optional<TireState>(TireState{Fixed(1.0), Fixed(-2.0)})),
              "Some(\n    TireState {\n        kappa: 1.000000,\n        alpha: -2.000000,\n    },\n)");
    EXPECT_EQ(debug_text(std::vector<Fixed>{}), "[]");
}

}  // namespace
}  // namespace game::sim::car
