// The tail's lamps: what the shift strip shows gear by gear, the brake
// lights, the per-gear rpm lists of the stock car, and the tail's room.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/car/shift_lights/shift_lights.hpp"
#include "game/sim/car/params.hpp"

namespace {

namespace sl = client::car::shift_lights;
using game::sim::Fixed;
using game::sim::car::CarParams;

// First gear shifts at 7000, second is the top gear counting from 5000, the
// limiter at 8000.
sl::ShiftGuide two_gears() {
    return {{7000.0f}, {0.0f, 5000.0f}, 8000.0f};
}

TEST(ShiftLights, TheStripCountsBlinksAndTurnsRedByGear) {
    struct Case {
        std::int8_t gear;
        bool limiter;
        float rpm;
        float time;
        sl::StripState shown;
    };
    const std::vector<Case> cases{
        // First gear: fixed offsets below its shift point (4000 … 6150).
        {1, false, 3999.0f, 0.0f, {0, 0}},
        {1, false, 4000.0f, 0.0f, {1, 0}},
        {1, false, 4600.0f, 0.0f, {2, 0}},
        {1, false, 6150.0f, 0.0f, {5, 0}},
        {1, false, 6200.0f, 0.0f, {5, 0}},
        // All red from s − 500, blinking from s + 300 (under the limiter's − 50).
        {1, false, 6499.0f, 0.0f, {5, 0}},
        {1, false, 6500.0f, 0.0f, {0, 1}},
        {1, false, 7299.0f, 0.0f, {0, 1}},
        {1, false, 7300.0f, 0.06f, {0, 1}},
        {1, false, 7300.0f, 0.07f, {0, 0}},
        // The top gear counts from its start to the limiter less 500, never all red.
        {2, false, 4999.0f, 0.0f, {0, 0}},
        {2, false, 5000.0f, 0.0f, {1, 0}},
        {2, false, 7325.0f, 0.0f, {5, 0}},
        {2, false, 7949.0f, 0.0f, {5, 0}},
        {2, false, 7950.0f, 0.06f, {0, 1}},
        {2, false, 7950.0f, 0.07f, {0, 0}},
        // Neutral and reverse: fixed offsets below the limiter (5000 … 7150).
        {0, false, 5000.0f, 0.0f, {1, 0}},
        {-1, false, 7150.0f, 0.0f, {5, 0}},
        {-1, false, 7950.0f, 0.06f, {0, 1}},
        // The limiter cutting blinks the strip at any rpm.
        {1, true, 1000.0f, 0.06f, {0, 1}},
        {2, true, 1000.0f, 0.07f, {0, 0}},
        // A gear beyond the lists is the top gear.
        {5, false, 7150.0f, 0.0f, {5, 0}},
    };
    const auto guide = two_gears();
    for (const Case& c : cases) {
        const auto shown = sl::strip_state(guide, c.gear, c.limiter, c.rpm, c.time);
        EXPECT_EQ(shown, c.shown) << "gear " << int(c.gear) << " rpm " << c.rpm << " time " << c.time
                                  << ": lit " << shown.lit << " red " << shown.all_red;
    }
}

TEST(ShiftLights, TheBrakeLightsWaitForMoreThanATouch) {
    for (const auto& [brake, lit] :
         std::vector<std::pair<float, float>>{{0.0f, 0.0f}, {0.02f, 0.0f}, {0.021f, 1.0f}, {1.0f, 1.0f}})
        EXPECT_EQ(sl::brake_lit(brake), lit) << brake;
}

std::string described(const sl::ShiftGuide& guide) {
    std::string out = fmt::format("limiter_rpm {}\n", guide.limiter_rpm);
    for (std::size_t i = 0; i < guide.shift_points.size(); ++i)
        out += fmt::format("shift_point {} {}\n", i + 1, guide.shift_points[i]);
    for (std::size_t i = 0; i < guide.lamp_starts.size(); ++i)
        out += fmt::format("lamp_start {} {}\n", i + 1, guide.lamp_starts[i]);
    return out;
}

TEST(ShiftLights, TheStockCarsGuideMatchesItsGoldenFile) {
    const CarParams params = CarParams::gt_v10();
    const auto guide = sl::shift_guide(params);
    const std::string text = described(guide);
    const std::string path =
        std::string(VELARKIN_SOURCE_DIR) + "/client/tests/golden/shift_points_gt_v10.txt";
    std::ifstream in(path);
    ASSERT_TRUE(in.is_open()) << "cannot read " << path << "; written now:\n" << text;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(text, golden.str()) << "written now:\n" << text;

    const std::size_t gears = params.drivetrain.gears.size();
    ASSERT_EQ(guide.shift_points.size(), gears - 1);
    ASSERT_EQ(guide.lamp_starts.size(), gears);
    EXPECT_EQ(guide.lamp_starts[0], 0.0f);
    const float idle = static_cast<float>(params.engine.idle_rpm.to_f64());
    for (std::size_t i = 0; i < guide.shift_points.size(); ++i) {
        EXPECT_LE(guide.shift_points[i], guide.limiter_rpm - 300.0f) << i;
        EXPECT_GE(guide.shift_points[i], idle) << i;
    }
    for (std::size_t g = 1; g < gears; ++g) {
        const float top = g + 1 < gears ? guide.shift_points[g] : guide.limiter_rpm;
        EXPECT_GE(guide.lamp_starts[g], idle) << g;
        EXPECT_LE(guide.lamp_starts[g], std::max(idle, top - 1000.0f)) << g;
    }
}

TEST(ShiftLights, TheListsFollowTheCurveAndTheGearCount) {
    // A flat curve: the lower gear always pulls harder, so no shift point
    // qualifies and every one is the limiter less 300; the upper gear pulls
    // as hard as the lower one nowhere, so its start is held by the ratio rule.
    CarParams params = CarParams::gt_v10();
    params.engine.torque_curve = {{Fixed(1000.0), Fixed(300.0)}, {Fixed(9000.0), Fixed(300.0)}};
    params.engine.idle_rpm = Fixed(1000.0);
    params.engine.limiter_rpm = Fixed(8000.0);
    params.drivetrain.gears = {Fixed(3.0), Fixed(2.0)};
    const auto flat = sl::shift_guide(params);
    EXPECT_EQ(flat.shift_points, (std::vector<float>{7700.0f}));
    // min(top − 1000, min(2 × 8000 / 3, 8000)) with top the limiter.
    EXPECT_EQ(flat.lamp_starts, (std::vector<float>{0.0f, std::min(7000.0f, 2.0f * 8000.0f / 3.0f)}));

    // A curve that falls off hard: the next gear's higher revs lose so much
    // that shifting pays from the first candidate where the pull crosses.
    params.engine.torque_curve = {
        {Fixed(1000.0), Fixed(400.0)}, {Fixed(4000.0), Fixed(400.0)}, {Fixed(8000.0), Fixed(100.0)}};
    const auto falling = sl::shift_guide(params);
    ASSERT_EQ(falling.shift_points.size(), 1u);
    const float s = falling.shift_points[0];
    EXPECT_LT(s, 7700.0f);
    const auto pull = [&](float x) {
        // Straight lines of the curve above, by hand.
        if (x <= 4000.0f) return 400.0f;
        return 400.0f - 300.0f * (std::min(x, 8000.0f) - 4000.0f) / 4000.0f;
    };
    EXPECT_GT(pull(s * 2.0f / 3.0f) * 2.0f, pull(s) * 3.0f);
    EXPECT_LE(pull((s - 25.0f) * 2.0f / 3.0f) * 2.0f, pull(s - 25.0f) * 3.0f);

    params.drivetrain.gears = {Fixed(3.0)};
    const auto one = sl::shift_guide(params);
    EXPECT_TRUE(one.shift_points.empty());
    EXPECT_EQ(one.lamp_starts, (std::vector<float>{0.0f}));
    params.drivetrain.gears.clear();
    const auto none = sl::shift_guide(params);
    EXPECT_TRUE(none.shift_points.empty());
    EXPECT_TRUE(none.lamp_starts.empty());
}

TEST(ShiftLights, TheTailMustHaveRoomForTheLamps) {
    EXPECT_TRUE(sl::lamp_room(CarParams::gt_v10()).has_value());

    // A floor plane y ≥ 0.4 everywhere: the strip's lower edge at 0.402 leaves no gap.
    CarParams high_floor = CarParams::gt_v10();
    high_floor.hull.faces.push_back({{Fixed(0.0), Fixed(-1.0), Fixed(0.0)}, Fixed(-0.4)});
    const auto floor = sl::lamp_room(high_floor);
    ASSERT_FALSE(floor.has_value());
    EXPECT_EQ(floor.error().message,
              "the shift lights reach down to 0.402 m, under the tail's floor at 0.4 m and its gap");

    // A side plane x ≤ 0.24: the brake lights stick out.
    CarParams narrow = CarParams::gt_v10();
    narrow.hull.faces.push_back({{Fixed(1.0), Fixed(0.0), Fixed(0.0)}, Fixed(0.24)});
    const auto width = sl::lamp_room(narrow);
    ASSERT_FALSE(width.has_value());
    EXPECT_EQ(width.error().message, "the brake lights reach 0.25 m either side of a tail 0.48 m across");

    // A plane whose normal is exactly −0.3 down does not count as a floor.
    CarParams slanted = CarParams::gt_v10();
    slanted.hull.faces.push_back({{Fixed(0.0), Fixed(-0.3), Fixed(0.0)}, Fixed(-0.3)});
    EXPECT_TRUE(sl::lamp_room(slanted).has_value());

    // A hull without faces has no floor and no width to check.
    CarParams bare = CarParams::gt_v10();
    bare.hull.faces.clear();
    EXPECT_TRUE(sl::lamp_room(bare).has_value());
}

}  // namespace
