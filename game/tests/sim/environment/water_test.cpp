#include "game/sim/environment/water.hpp"

#include <gtest/gtest.h>

#include <string>

#include "game/sim/environment/water_params.hpp"
#include "game/tests/support/numbers.hpp"

namespace game::sim {
namespace {

using game::tests::v;

track::Obb box(Vec3 axis0, Vec3 axis1, Vec3 axis2, double h0, double h1, double h2, Vec3 center = {}) {
    return {center, axis0, axis1, axis2, Fixed(h0), Fixed(h1), Fixed(h2)};
}

TEST(WaterVolume, TakesTheNearlyVerticalAxisAsUpAndLevelsTheOthers) {
    const struct {
        const char* what;
        track::Obb box;
        Vec3 axis_a, axis_b;
        double half_a, half_height, half_b;
    } cases[] = {
        {"axis 1 up", box(v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), 2, 3, 4), v(0, 0, 1), v(1, 0, 0), 4, 3, 2},
        {"axis 0 up", box(v(0, 1, 0), v(1, 0, 0), v(0, 0, 1), 2, 3, 4), v(1, 0, 0), v(0, 0, 1), 3, 2, 4},
        {"axis 2 up", box(v(1, 0, 0), v(0, 0, 1), v(0, -1, 0), 2, 3, 4), v(1, 0, 0), v(0, 0, 1), 2, 4, 3},
    };
    for (const auto& c : cases) {
        const auto volume = WaterVolume::from_obb(c.box, false);
        ASSERT_TRUE(volume.has_value()) << c.what;
        EXPECT_EQ(volume->axis_a, c.axis_a) << c.what;
        EXPECT_EQ(volume->axis_b, c.axis_b) << c.what;
        EXPECT_EQ(volume->half_a, Fixed(c.half_a)) << c.what;
        EXPECT_EQ(volume->half_height, Fixed(c.half_height)) << c.what;
        EXPECT_EQ(volume->half_b, Fixed(c.half_b)) << c.what;
        EXPECT_EQ(volume->flow, Vec3{}) << c.what;
    }
}

TEST(WaterVolume, AcceptsASlightLeanAndDropsItFromTheLevelAxes) {
    const auto volume =
        WaterVolume::from_obb(box(v(1, 0, 0), v(0, 0.99997, 0.0077), v(0, -0.0077, 0.99997), 1, 2, 3), false);
    ASSERT_TRUE(volume.has_value());
    EXPECT_EQ(volume->half_height, Fixed(2.0));
    EXPECT_EQ(volume->axis_a.y, Fixed(0.0));
    EXPECT_EQ(volume->axis_a.x, Fixed(0.0));
    EXPECT_NEAR(volume->axis_a.z.to_f64(), 1.0, 1e-15);
    EXPECT_EQ(volume->axis_b, v(1, 0, 0));
}

TEST(WaterVolume, RefusesTiltedAndFlatBoxes) {
    const auto tilted =
        WaterVolume::from_obb(box(v(1, 0, 0), v(0, 0.9999, 0.0141), v(0, -0.0141, 0.9999), 1, 1, 1), false);
    ASSERT_FALSE(tilted.has_value());
    EXPECT_EQ(tilted.error().message,
              "a water volume is a level box, but this one is tilted (its axes are [Vec3 { x: 1.000000, y: "
              "0.000000, z: 0.000000 }, Vec3 { x: 0.000000, y: 0.999900, z: 0.014100 }, Vec3 { x: 0.000000, "
              "y: -0.014100, z: 0.999900 }]). Turn it only about the vertical");

    const auto flat = WaterVolume::from_obb(box(v(1, 0, 0), v(0, 1, 0), v(0, 0, 1), 3, 0, 2), false);
    ASSERT_FALSE(flat.has_value());
    EXPECT_EQ(
        flat.error().message,
        "a water volume is a box with some size along every axis, but this one's half extents are Vec3 { "
        "x: 3.000000, y: 0.000000, z: 2.000000 }");
}

TEST(WaterVolume, BoundsHoldEveryCornerOfATurnedBox) {
    // A quarter-diagonal turn about the vertical: the footprint's corners
    // reach sqrt(2) · 2 along x and z.
    const double s = 0.7071067811865476;
    const auto volume =
        WaterVolume::from_obb(box(v(s, 0, s), v(0, 1, 0), v(-s, 0, s), 2, 1, 2, v(10, 5, 0)), false);
    ASSERT_TRUE(volume.has_value());
    EXPECT_NEAR(volume->min.x.to_f64(), 10 - 2.8284271, 1e-6);
    EXPECT_NEAR(volume->max.z.to_f64(), 2.8284271, 1e-6);
    EXPECT_EQ(volume->min.y, Fixed(4.0));
    EXPECT_EQ(volume->max.y, Fixed(6.0));
}

TEST(WaterVolume, DepthIsMeasuredFromTheSurfaceInsideTheFootprint) {
    // Surface at y = 2, footprint 4 by 2 around the origin.
    const auto square = WaterVolume::from_obb(box(v(0, 0, 1), v(0, 1, 0), v(1, 0, 0), 4, 2, 2), false);
    const auto round = WaterVolume::from_obb(box(v(0, 0, 1), v(0, 1, 0), v(1, 0, 0), 4, 2, 2), true);
    ASSERT_TRUE(square && round);
    const struct {
        const char* what;
        const WaterVolume& volume;
        Vec3 p;
        double depth;
    } cases[] = {
        {"on the surface", *square, v(0, 2, 0), 0},
        {"one metre down", *square, v(0, 1, 0), 1},
        {"at the bottom", *square, v(0, -2, 0), 4},
        {"above the surface", *square, v(0, 2.5, 0), 0},
        {"below the bottom", *square, v(0, -2.5, 0), 0},
        {"beside the footprint", *square, v(0, 1, 4.5), 0},
        {"in a corner of the square", *square, v(1.5, 1, 3), 1},
        {"in that corner of the round one", *round, v(1.5, 1, 3), 0},
        {"inside the ellipse", *round, v(1, 1, 2), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.volume.depth_at(c.p), Fixed(c.depth)) << c.what;
}

TEST(WaterFlow, ReadsThreeNumbersInTheModellingToolsAxes) {
    const struct {
        const char* what;
        std::optional<std::string_view> extras;
        Vec3 flow;
    } accepted[] = {
        {"no extras", std::nullopt, Vec3{}},
        {"no water_flow", R"({"other": 1})", Vec3{}},
        {"extras that are not JSON", "{oops", Vec3{}},
        {"three numbers", R"({"water_flow": [1, 2, 3]})", v(1, 3, -2)},
        {"other entries skipped", R"({"water_flow": [1, "x", 2, 3]})", v(1, 3, -2)},
        {"rounded to single precision", R"({"water_flow": [0.1, 0, 0]})",
         v(static_cast<double>(0.1f), 0, -0.0)},
    };
    for (const auto& c : accepted) {
        const auto flow = water_flow("River", c.extras);
        ASSERT_TRUE(flow.has_value()) << c.what;
        EXPECT_EQ(*flow, c.flow) << c.what;
    }

    const struct {
        const char* what;
        const char* extras;
        const char* got;
    } refused[] = {
        {"two numbers", R"({"water_flow": [1, 2]})", "[1,2]"},
        {"four numbers", R"({"water_flow": [1, 2, 3, 4]})", "[1,2,3,4]"},
        {"not a list", R"({"water_flow": 3})", "3"},
        // Beyond single precision it would become an infinite flow.
        {"too large for single precision", R"({"water_flow": [1e300, 0, 0]})", "[1e+300,0,0]"},
    };
    for (const auto& c : refused) {
        const auto flow = water_flow("River", c.extras);
        ASSERT_FALSE(flow.has_value()) << c.what;
        EXPECT_EQ(
            flow.error().message,
            std::string("'River': `water_flow` must be three numbers, m/s in Blender's axes, got ") + c.got)
            << c.what;
    }
}

TEST(WaterParams, DebugFormNamesEveryFieldInOrder) {
    const WaterParams params{Fixed(1), Fixed(2), Fixed(3), Fixed(4),  Fixed(5),
                             Fixed(6), Fixed(7), Fixed(8), Fixed(9.5)};
    EXPECT_EQ(params.debug(),
              "WaterParams { wheel_drag: 1.000000, body_drag: 2.000000, wet_grip: 3.000000, planing_lift: "
              "4.000000, planing_depth: 5.000000, planing_heave_drag: 6.000000, tyre_planing_lift: 7.000000, "
              "planing_bounce: 8.000000, wheel_side_drag: 9.500000 }");
}

}  // namespace
}  // namespace game::sim
