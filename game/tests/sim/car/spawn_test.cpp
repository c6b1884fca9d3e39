#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/collision/world.hpp"
#include "game/tests/sim/panic_text.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim::car {
namespace {

using testing::panic_text;

using game::tests::v;

// A square of ground at height y, 2·half across, facing up (or down).
collision::CollisionWorld ground(double y, double half, bool facing_down = false) {
    const Vec3 a = v(-half, y, -half), b = v(-half, y, half), c = v(half, y, half), d = v(half, y, -half);
    std::vector<collision::Triangle> triangles;
    const auto add = [&](Vec3 p, Vec3 q, Vec3 r) {
        triangles.push_back(*collision::make_triangle(p, facing_down ? r : q, facing_down ? q : r,
                                                      track::SurfaceKind::Asphalt));
    };
    add(a, b, c);
    add(a, c, d);
    return collision::CollisionWorld::hierarchy(std::move(triangles));
}

const Vec3 ahead = v(0, 0, 1);

// How far wheel w's rounded tyre reaches below level ground at y = 0.
double tyre_depth(const CarState& s, const CarParams& p, std::size_t w) {
    const WheelParams& wheel = p.wheels[w];
    const double core_radius = wheel.radius.to_f64() - 0.045;
    const double core_half_width = 0.5 * wheel.width.to_f64() - 0.045;
    const double camber = std::fabs(wheel.static_camber.to_f64());
    const double lowest =
        s.wheel_center(p, w).y.to_f64() - core_radius * std::cos(camber) - core_half_width * std::sin(camber);
    return 0.045 - lowest;
}

TEST(Spawn, SettlesEachTyreUnderItsShareOfTheWeight) {
    const CarParams car = CarParams::gt_v10();
    const CarState s = CarState::spawn_on_ground(car, ground(0, 50), v(3, 0.5, -2), ahead);
    for (std::size_t w = 0; w < 4; ++w) {
        const double expected = s.wheels[w].load.to_f64() / car.wheels[w].tyre_rate.to_f64();
        EXPECT_NEAR(tyre_depth(s, car, w), expected, 2e-5) << "wheel " << w;
    }
    EXPECT_NEAR(s.position.x.to_f64(), 3.0, 0.01);
    EXPECT_NEAR(s.position.z.to_f64(), -2.0, 0.01);
    EXPECT_NEAR(s.orientation.rotate(v(0, 1, 0)).y.to_f64(), 1.0, 1e-5);
    EXPECT_NEAR(s.orientation.rotate(ahead).z.to_f64(), 1.0, 1e-5);
    EXPECT_EQ(s.velocity, v(0, 0, 0));
    EXPECT_EQ(s.engine.omega, Fixed(2300.0) * Fixed(0.10471975511965977));
    EXPECT_EQ(s.drivetrain.gear, 0);
    EXPECT_EQ(s.wheels[2].hub_orientation, Quat::identity());
    EXPECT_EQ(s.insanity(), std::nullopt);
}

TEST(Spawn, GroundWithinReachOfTheRay) {
    const CarParams car = CarParams::gt_v10();
    // The ray starts 2 m above the spawn point and reaches 52 m.
    const CarState found = CarState::spawn_on_ground(car, ground(-49, 50), v(0, 0, 0), ahead);
    EXPECT_NEAR(found.position.y.to_f64(), -49 + 0.18, 0.05);
    EXPECT_EQ(panic_text([&] { CarState::spawn_on_ground(car, ground(-51, 50), v(0, 0, 0), ahead); }),
              "no ground below spawn point Vec3 { x: 0.000000, y: 0.000000, z: 0.000000 }");
}

TEST(Spawn, FacesAlongTheGroundAndStandsUpright) {
    const CarParams car = CarParams::gt_v10();
    // Ground facing down still carries the car upright.
    const CarState flipped = CarState::spawn_on_ground(car, ground(0, 50, true), v(0, 1, 0), v(1, 5, 0));
    EXPECT_NEAR(flipped.orientation.rotate(v(0, 1, 0)).y.to_f64(), 1.0, 1e-5);
    EXPECT_NEAR(flipped.orientation.rotate(ahead).x.to_f64(), 1.0, 1e-5);
    EXPECT_EQ(
        panic_text([&] { CarState::spawn_on_ground(car, ground(0, 50), v(0, 1, 0), v(0, -2, 0)); }),
        "spawn forward Vec3 { x: 0.000000, y: -2.000000, z: 0.000000 } is parallel to the ground normal Vec3 "
        "{ x: 0.000000, y: 1.000000, z: 0.000000 }");
}

TEST(Spawn, WheelOverAHoleKeepsTheFirstHeight) {
    const CarParams car = CarParams::gt_v10();
    // Only a patch under the centre: no tyre finds ground.
    const CarState s = CarState::spawn_on_ground(car, ground(0, 0.5), v(0, 0, 0), ahead);
    const WheelParams& w = car.wheels[0];
    const Fixed load = (((Fixed(0.5) * car.mass) * Fixed(9.81)) * Fixed(0.46));
    const Fixed rear = (((Fixed(0.5) * car.mass) * Fixed(9.81)) * (Fixed(1.0) - Fixed(0.46)));
    const Fixed mean = (((load + load) + rear) + rear) * Fixed(0.25) + w.unsprung_mass * Fixed(9.81);
    const Fixed height = (w.radius - mean / w.tyre_rate) - (w.hardpoint.y - w.rest_length);
    EXPECT_NEAR(s.position.y.to_f64(), height.to_f64(), 1e-15);
    EXPECT_EQ(s.orientation, Quat::from_basis(v(1, 0, 0), v(0, 1, 0), v(0, 0, 1)));
}

TEST(Spawn, EveryParameterCheckStopsWithItsText) {
    const CarParams stock = CarParams::gt_v10();
    const collision::CollisionWorld world = ground(0, 50);
    struct Case {
        std::function<void(CarParams&)> change;
        std::string message;  // the whole text, or its start when it ends in "{"
    };
    const Case cases[] = {
        {[](CarParams& p) { p.surface_motion.conveyor_grip = Fixed(0.0); },
         "a conveyor belt needs a grip, and a pull that is not negative: SurfaceMotionParams { "
         "conveyor_speed: "
         "12.000000, conveyor_slow_speed: 30.000000, conveyor_grip: 0.000000, conveyor_pull: 1.500000, "
         "bumper_kick: 8.000000, bumper_restitution: 0.600000 }"},
        {[](CarParams& p) { p.surface_motion.bumper_kick = Fixed(-1.0); },
         "conveyor and bumper speeds must not be negative: SurfaceMotionParams {"},
        {[](CarParams& p) { p.spring.lift[3] = Fixed(0.0); },
         "spring pushes must not be negative and a big spring must lift: SpringParams { lift: [22.000000, "
         "29.000000, 30.000000, 0.000000], lift_gain: [0.100000, 0.100000, 0.200000, 0.200000], bump: "
         "9.000000 }"},
        {[](CarParams& p) { p.ski.water_draught = Fixed(0.0); },
         "a ski on water needs a draught, a lift and damping that are not negative: SkiParams { edge_grip: "
         "2.000000, edge_stiffness: 19.000000, water_lift: 0.460000, water_draught: 0.000000, "
         "water_edge_grip: "
         "0.800000, water_damping: 1.000000, skid_grip: 2.500000, skid_span: 0.150000 }"},
        {[](CarParams& p) { p.ski.skid_grip = Fixed(-0.5); },
         "a ski needs a skid span to fall over and a skid that is not negative: SkiParams {"},
        {[](CarParams& p) { p.soft.creep_speed = Fixed(-0.1); },
         "soft ground needs footprints, a relax length, a dig-in speed and coat lengths: SoftGroundParams { "
         "tyre_patch_length: 0.250000, "},
        {[](CarParams& p) { p.surfaces[9].soft_exponent = Fixed(0.0); },
         "Snow: a soft layer needs a depth and a pressure that are not negative and a positive exponent: "
         "SurfaceProps { grip: 0.210000, "},
        {[](CarParams& p) { p.water.body_drag = Fixed(-1.0); },
         "water drag must not be negative: WaterParams { wheel_drag: 0.120000, body_drag: -1.000000, "},
        {[](CarParams& p) { p.water.planing_depth = Fixed(0.0); },
         "planing lift and heave drag must not be negative and its depth must be positive: WaterParams {"},
        {[](CarParams& p) { p.water.wet_grip = Fixed(0.0); },
         "a tyre under water must keep some grip: WaterParams {"},
        {[](CarParams& p) { p.mass = Fixed(0.0); }, "car mass must be positive"},
        {[](CarParams& p) { p.aero.ground_effect_reach = Fixed(0.09); },
         "ground_effect_reach divides the distance to the road, at least 0.1 m: 0.0900"},
        {[](CarParams& p) { p.aero.roof_down_fade = Fixed(1.5); },
         "roof_down_fade is the sine of an angle, 0.01 to 1: 1.5000"},
        {[](CarParams& p) { p.inertia.z = Fixed(-1.0); }, "inertia must be positive"},
        {[](CarParams& p) { p.engine.torque_curve.resize(1); }, "torque curve needs at least two points"},
        {[](CarParams& p) { p.engine.torque_curve[5].rpm = p.engine.torque_curve[4].rpm; },
         "torque curve rpm must ascend"},
        {[](CarParams& p) {
             p.drivetrain.gears.resize(10, Fixed(0.5));
             p.drivetrain.gear_torque.resize(10, Fixed(1.0));
         },
         "one to nine forward gears"},
        {[](CarParams& p) { p.drivetrain.gear_torque.pop_back(); }, "one torque share a forward gear"},
        {[](CarParams& p) { p.wheels[2].spring_rate = Fixed(0.0); },
         "bad wheel params WheelParams { hardpoint: Vec3 { x: 0.850000, y: 0.400000, z: -1.380000 }, side: "
         "1.000000, "
         "steerable: false, driven: true, radius: 0.330000, "},
        {[](CarParams& p) { p.wheels[3].side = Fixed(-0.5); }, "wheel side must be ±1"},
        {[](CarParams& p) {
             for (WheelParams& w : p.wheels) w.driven = false;
         },
         "no driven wheels"},
        {[](CarParams& p) { p.wheels[1].tyre_rate = Fixed(0.0); }, "wheel 1 needs mass and a tyre"},
        {[](CarParams& p) { p.wheels[3].grip_lat = Fixed(0.0); }, "wheel 3 needs tread friction"},
        {[](CarParams& p) { p.wheels[0].slip_long = Fixed(-1.0); }, "wheel 0 needs slip stiffness"},
        {[](CarParams& p) { p.wheels[2].load_sensitivity = Fixed(1.0); },
         "wheel 2 needs a load sensitivity from 0 to under 1 and a reference load"},
        {[](CarParams& p) { p.wheels[1].slide_span = Fixed(1.0); },
         "wheel 1 needs a slide grip above 0 and at most 1, and a slide span over 1"},
        {[](CarParams& p) { p.wheels[3].camber_thrust = Fixed(-0.1); },
         "wheel 3 needs a camber falloff and thrust that are not negative"},
        // A value that is no number is refused by the check that names it.
        {[](CarParams& p) { p.wheels[1].slip_lat = Fixed(std::numeric_limits<double>::quiet_NaN()); },
         "wheel 1 needs slip stiffness"},
        // Checks before the parameters, and of the car's geometry.
        {[](CarParams& p) { p.wheels[0].tyre_rate = Fixed(0.0); }, "division by zero: 2673.2250 / 0"},
        {[](CarParams& p) { p.wheels[0].hardpoint.z = Fixed(-1.3); },
         "front wheels must be ahead of rear wheels"},
        {[](CarParams& p) {
             for (WheelParams& w : p.wheels) w.hardpoint.x = Fixed(0.0);
         },
         "the wheels do not span the car: [Vec3 { x: 0.000000, y: 0.400000, z: 1.620000 }, Vec3 { x: "
         "0.000000, y: "
         "0.400000, z: 1.620000 }, Vec3 { x: 0.000000, y: 0.400000, z: -1.380000 }, Vec3 { x: 0.000000, y: "
         "0.400000, "
         "z: -1.380000 }]"},
    };
    for (const Case& c : cases) {
        CarParams params = stock;
        c.change(params);
        const std::string text =
            panic_text([&] { CarState::spawn_on_ground(params, world, v(0, 0, 0), ahead); });
        if (c.message.back() == '{' || c.message.back() == ' ') {
            EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
        } else {
            EXPECT_EQ(text, c.message);
        }
    }

    // The edges of the ranges pass.
    CarParams edges = stock;
    edges.aero.roof_down_fade = Fixed(1.0);
    edges.aero.ground_effect_reach = Fixed(0.1);
    EXPECT_EQ(panic_text([&] { CarState::spawn_on_ground(edges, world, v(0, 0, 0), ahead); }), "");
    edges.aero.roof_down_fade = Fixed(0.01);
    EXPECT_EQ(panic_text([&] { CarState::spawn_on_ground(edges, world, v(0, 0, 0), ahead); }), "");
}

}  // namespace
}  // namespace game::sim::car
