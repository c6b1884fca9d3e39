// Where the suspension links sit: their mounts fitted inside the body hull
// and the capsules they make between the body and the knuckle.

#include <cmath>

#include <gtest/gtest.h>

#include "common/panic.hpp"
#include "game/sim/car/step/links.hpp"
#include "game/tests/sim/car/step/course.hpp"

namespace game::sim::car::step {
namespace {

using testing::v3;

// A hull of a floor at −0.1, a flat roof at 1.0, a roof sloping down towards
// +z (0.8 y + 0.6 z ≤ 1.2), a side at x = 0.9, and a plane whose y and x
// normal components are exactly 0.3, which the searches must pass over
// (it would cut everything if it were used).
CarParams sloped_hull_params() {
    CarParams p = CarParams::gt_v10();
    const double edge_z = std::sqrt(1.0 - 0.18);
    p.hull.faces = {{v3(0, -1, 0), Fixed(0.1)},
                    {v3(0, 1, 0), Fixed(1.0)},
                    {v3(0, 0.8, 0.6), Fixed(1.2)},
                    {v3(1, 0, 0), Fixed(0.9)},
                    {v3(0.3, 0.3, edge_z), Fixed(-5.0)}};
    return p;
}

void expect_near(Vec3 got, Vec3 want, const char* what) {
    EXPECT_NEAR(got.x.to_f64(), want.x.to_f64(), 1e-12) << what;
    EXPECT_NEAR(got.y.to_f64(), want.y.to_f64(), 1e-12) << what;
    EXPECT_NEAR(got.z.to_f64(), want.z.to_f64(), 1e-12) << what;
}

TEST(LinkMounts, FitInsideTheHull) {
    CarParams p = sloped_hull_params();
    // Wheel 0 at z 1.5, centre height 0: the sloped roof is the top there.
    p.wheels[0].hardpoint = v3(0.8, 0.3, 1.5);
    p.wheels[0].rest_length = Fixed(0.3);
    // Wheel 1 on the car's centre line, where the roof is lower than the floor.
    p.wheels[1].hardpoint = v3(0.0, 0.3, 2.4);
    p.wheels[1].rest_length = Fixed(0.3);
    const auto roof = [](double z) { return (1.2 - 0.6 * z) / 0.8; };

    const links::Mounts m = links::mounts(p, 0);
    // Lower mounts held 3 cm above the floor, upper ones where asked or 3 cm below the roof.
    expect_near(m[0], v3(0.87, -0.07, 1.72), "lower front");
    expect_near(m[1], v3(0.87, -0.07, 1.28), "lower rear");
    expect_near(m[2], v3(0.87, 0.13, 1.72), "upper front");
    expect_near(m[3], v3(0.87, 0.13, 1.28), "upper rear");
    expect_near(m[4], v3(0.75, roof(1.5) - 0.03, 1.5), "strut top");
    expect_near(m[5], v3(0.87, 0.0, 1.5), "centre");

    // Roof below floor: every height goes to 3 cm under the roof; no side, no x.
    const links::Mounts centred = links::mounts(p, 1);
    for (std::size_t k = 0; k < 6; ++k) {
        const double z = k == 0 || k == 2 ? 2.62 : k == 1 || k == 3 ? 2.18 : 2.4;
        EXPECT_NEAR(centred[k].y.to_f64(), roof(z) - 0.03, 1e-12) << k;
        EXPECT_EQ(centred[k].x, Fixed(0.0)) << k;
    }
}

TEST(LinkMounts, AWheelBeyondTheFourStopsTheProgram) {
    common::PanicCatcher catcher;
    const CarParams p = CarParams::gt_v10();
    EXPECT_THROW(links::mounts(p, 4), common::PanicCaught);
}

TEST(LinkSpans, RunFromTheBodyToTheKnuckle) {
    const links::Mounts m{v3(0.87, -0.07, 1.72), v3(0.87, -0.07, 1.28), v3(0.87, 0.13, 1.72),
                          v3(0.87, 0.13, 1.28),  v3(0.75, 0.3, 1.5),    v3(0.87, 0, 1.5)};
    // The body a metre up, the knuckle at the wheel's centre; both unturned.
    const Vec3 body = v3(0, 1, 0);
    const Vec3 hub = v3(1.2, 1, 1.5);
    const links::Spans s =
        links::spans(m, body, Quat::identity(), hub, Quat::identity(), Fixed(0.8), Fixed(0.25));
    // The knuckle points sit inboard of the wheel centre by half the width and 5 cm.
    const Vec3 lower = v3(1.2 - 0.175, 1 - 0.13, 1.5);
    const Vec3 upper = v3(1.2 - 0.175, 1 + 0.13, 1.5);
    expect_near(s[0].a, m[0] + body, "lower front");
    expect_near(s[0].b, lower, "lower front");
    expect_near(s[1].a, m[1] + body, "lower rear");
    expect_near(s[1].b, lower, "lower rear");
    expect_near(s[2].b, upper, "upper front");
    expect_near(s[3].a, m[3] + body, "upper rear");
    expect_near(s[3].b, upper, "upper rear");
    // The strut from its top mount to a third of the way from the lower
    // knuckle point towards the middle of the lower mounts.
    const Vec3 middle = v3(0.87, 1 - 0.07, 1.5);
    expect_near(s[4].a, m[4] + body, "strut");
    expect_near(s[4].b, lower + (middle - lower) * Fixed(1.0 / 3.0), "strut");
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(s[k].radius, Fixed(0.016)) << k;
    EXPECT_EQ(s[4].radius, Fixed(0.0635));

    // A wheel on the left side puts its knuckle points on the other side of its centre.
    const links::Spans left =
        links::spans(m, body, Quat::identity(), v3(-1.2, 1, 1.5), Quat::identity(), Fixed(-0.8), Fixed(0.25));
    expect_near(left[0].b, v3(-1.2 + 0.175, 1 - 0.13, 1.5), "left lower");
}

}  // namespace
}  // namespace game::sim::car::step
