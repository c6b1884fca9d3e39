// The respawn heading of cars in any attitude, the heading through a gate,
// and the search for a free spot on small grounds built here.

#include "game/race/respawn.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/sim/collision/triangle.hpp"
#include "game/tests/support/numbers.hpp"

namespace {

using game::race::gate_heading;
using game::race::respawn_heading;
using game::race::respawn_spot;
using game::sim::Fixed;
using game::sim::Quat;
using game::sim::Vec3;
using game::sim::car::CarParams;
using game::sim::car::CarState;
using game::track::Obb;
namespace collision = game::sim::collision;

using game::tests::v;

void square(std::vector<collision::Triangle>& out, double x0, double z0, double x1, double z1) {
    const Vec3 a = v(x0, 0, z0), b = v(x0, 0, z1), c = v(x1, 0, z1), d = v(x1, 0, z0);
    out.push_back(*collision::make_triangle(a, b, c, game::track::SurfaceKind::Asphalt));
    out.push_back(*collision::make_triangle(a, c, d, game::track::SurfaceKind::Asphalt));
}

// Flat ground 80 m across, with a square hole `hole` m across around (5, 10)
// when asked.
collision::CollisionWorld ground(double hole = 0.0) {
    std::vector<collision::Triangle> triangles;
    if (hole == 0.0) {
        square(triangles, -40, -40, 40, 40);
    } else {
        const double h = 0.5 * hole;
        square(triangles, -40, -40, 40, 10 - h);
        square(triangles, -40, 10 + h, 40, 40);
        square(triangles, -40, 10 - h, 5 - h, 10 + h);
        square(triangles, 5 + h, 10 - h, 40, 10 + h);
    }
    return collision::CollisionWorld::hierarchy(std::move(triangles));
}

// A gate 1 m above the ground at (5, 10), thin along z.
Obb gate() {
    return Obb{.center = v(5, 1, 10),
               .axis0 = v(1, 0, 0),
               .axis1 = v(0, 1, 0),
               .axis2 = v(0, 0, 1),
               .half0 = Fixed(4.0),
               .half1 = Fixed(3.0),
               .half2 = Fixed(0.25)};
}

Quat about_x(double degrees) {
    const double half = degrees * 3.141592653589793 / 360.0;
    return {Fixed(std::sin(half)), Fixed(0.0), Fixed(0.0), Fixed(std::cos(half))};
}

Quat about_z(double degrees) {
    const double half = degrees * 3.141592653589793 / 360.0;
    return {Fixed(0.0), Fixed(0.0), Fixed(std::sin(half)), Fixed(std::cos(half))};
}

void expect_near(Vec3 got, Vec3 want) {
    EXPECT_NEAR(got.x.to_f64(), want.x.to_f64(), 1e-9);
    EXPECT_NEAR(got.y.to_f64(), want.y.to_f64(), 1e-9);
    EXPECT_NEAR(got.z.to_f64(), want.z.to_f64(), 1e-9);
}

TEST(Respawn, HeadingFollowsTheNoseSeenFromAbove) {
    struct Case {
        const char* what;
        Quat orientation;
        Vec3 heading;
    };
    const Case cases[] = {
        {"level", Quat::identity(), v(0, 0, 1)},
        {"on its roof", about_z(180), v(0, 0, 1)},
        {"nose 30 degrees down", about_x(30), v(0, 0, 1)},
        {"on its tail, roof to -z", about_x(-90), v(0, 0, 1)},   // the roof's way, reversed
        {"on its nose, roof to +z", about_x(90), v(0, 0, 1)},    // the roof's way
        {"on its nose, roof to -z", about_x(-270), v(0, 0, 1)},  // same attitude as above
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CarState car;
        car.orientation = c.orientation;
        expect_near(respawn_heading(car), c.heading);
    }
}

TEST(Respawn, GateHeadingRunsThroughTheThinnestAxisTheWayTheCarWent) {
    CarState going;
    going.velocity = v(0.3, 0, 12);
    expect_near(gate_heading(gate(), going), v(0, 0, 1));
    CarState back = going;
    back.velocity = v(0, 0, -12);
    expect_near(gate_heading(gate(), back), v(0, 0, -1));
    // Nearly still: the nose decides (identity faces +z; turned, it faces -z).
    CarState still;
    still.velocity = v(0, 0, -0.05);
    expect_near(gate_heading(gate(), still), v(0, 0, 1));
    still.orientation = {Fixed(0.0), Fixed(1.0), Fixed(0.0), Fixed(0.0)};
    expect_near(gate_heading(gate(), still), v(0, 0, -1));

    // A gate laid flat: the saved car's own heading.
    Obb flat = gate();
    flat.half1 = Fixed(0.1);
    CarState turned;
    turned.orientation = {Fixed(0.0), Fixed(std::sin(0.25 * 3.141592653589793)), Fixed(0.0),
                          Fixed(std::cos(0.25 * 3.141592653589793))};  // nose to +x
    turned.velocity = v(0, 0, 20);
    expect_near(gate_heading(flat, turned), v(1, 0, 0));
}

TEST(Respawn, TheSpotIsFoundRingByRing) {
    const CarParams params = CarParams::gt_v10();
    CarState at_gate;
    at_gate.velocity = v(0, 0, 15);

    // Open flat ground: straight below the gate's centre (ring 0).
    const auto open = respawn_spot(params, ground(), gate(), at_gate, Fixed(0.0));
    ASSERT_TRUE(open);
    EXPECT_EQ(*open, CarState::spawn_on_ground(params, ground(), v(5, 0, 10), v(0, 0, 1)));

    // A 2.4 m hole under the centre: the first spot that has ground under it is
    // 1.5 m straight ahead (ring 3, first direction).
    const auto over_hole = respawn_spot(params, ground(2.4), gate(), at_gate, Fixed(0.0));
    ASSERT_TRUE(over_hole);
    EXPECT_EQ(*over_hole, CarState::spawn_on_ground(params, ground(2.4), v(5, 0, 11.5), v(0, 0, 1)));

    // A gate more than 1 m below the track's floor finds nothing.
    EXPECT_FALSE(respawn_spot(params, ground(), gate(), at_gate, Fixed(2.0000001)));
    // So does a hole wider than the search reaches.
    EXPECT_FALSE(respawn_spot(params, ground(34.0), gate(), at_gate, Fixed(0.0)));
}

}  // namespace
