// The wheel effects' drawn exponential and direction angle against the
// library's, over the arguments the nodes give them and at their edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "client/effects/wheel_effects/drawn_math.hpp"

namespace client::effects::wheel_effects {
namespace {

// How many floats lie between a and b (both finite and of one sign).
std::int64_t units_apart(float a, float b) {
    return std::abs(static_cast<std::int64_t>(std::bit_cast<std::int32_t>(a)) -
                    static_cast<std::int64_t>(std::bit_cast<std::int32_t>(b)));
}

TEST(DrawnExp, WithinTwoUnitsInTheLastPlaceFromUnderflowToOverflow) {
    // A step that is no multiple of ln 2 visits every reduced argument.
    std::int64_t worst = 0;
    for (int k = 0; k <= 1'000'000; ++k) {
        const float x = -87.33f + static_cast<float>(k) * 0.00017567f;
        worst = std::max(worst, units_apart(drawn_math::exp(x), std::exp(x)));
    }
    EXPECT_LE(worst, 2);
}

TEST(DrawnExp, EdgesAndTheValuesAPuffGrowsBy) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float x, expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f}, {-0.0f, 1.0f}, {-90.0f, 0.0f}, {-inf, 0.0f}, {100.0f, inf}, {inf, inf},
    };
    for (const Case& c : cases) EXPECT_EQ(drawn_math::exp(c.x), c.expected) << "x = " << c.x;
    EXPECT_TRUE(std::isnan(drawn_math::exp(std::numeric_limits<float>::quiet_NaN())));
    // A puff's age over its growth time, as the nodes give it.
    for (const float x : {-1e-6f, -0.005f, -0.5f, -1.0f, -2.9967f, -25.0f})
        EXPECT_LE(units_apart(drawn_math::exp(x), std::exp(x)), 2) << "x = " << x;
}

TEST(DrawnAtan2, WithinHalfAMillionthOfARadianAllRound) {
    // Directions all round the circle at many lengths, and the axes and
    // diagonals themselves.
    float worst = 0.0f;
    for (int k = 0; k < 200'000; ++k) {
        const float turn = static_cast<float>(k) * 3.1415927e-5f;
        for (const float length : {1e-4f, 0.37f, 1.0f, 250.0f}) {
            const float y = length * std::sin(turn), x = length * std::cos(turn);
            const float error = std::abs(drawn_math::atan2(y, x) - std::atan2(y, x));
            // Across the cut at π the two may stand at either end.
            worst = std::max(worst, std::min(error, std::abs(error - 6.2831853f)));
        }
    }
    EXPECT_LT(worst, 5e-7f);
    struct Case {
        float y, x;
    };
    const Case cases[] = {{0, 1},      {1, 0},          {0, -1},         {-1, 0},    {1, 1},
                          {-1, -1},    {1, -1},         {-1, 1},         {-0.0f, 1}, {1e-30f, 1},
                          {1, 1e-30f}, {2.4142135f, 1}, {0.41421356f, 1}};
    for (const Case& c : cases)
        EXPECT_NEAR(drawn_math::atan2(c.y, c.x), std::atan2(c.y, c.x), 5e-7f) << c.y << ", " << c.x;
}

TEST(DrawnAtan2, ADirectionOfNoLengthHasTheAngleZero) {
    // A spark streaking straight at the camera can give one.
    for (const float y : {0.0f, -0.0f})
        for (const float x : {0.0f, -0.0f}) EXPECT_EQ(drawn_math::atan2(y, x), 0.0f) << y << ", " << x;
}

}  // namespace
}  // namespace client::effects::wheel_effects
