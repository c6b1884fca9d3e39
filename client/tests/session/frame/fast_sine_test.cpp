// The air's vector-friendly sine and cosine against the library's, over the
// arguments the air gives them and at the edges of their folding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/session/frame/fast_sine.hpp"

namespace client::session::frame {
namespace {

TEST(FastSine, AgreesWithTheLibraryAtTheFoldsAndFarOut) {
    const float pi = 3.14159265f;
    struct Case {
        float x;
        float within;
    };
    const Case cases[] = {
        {0.0f, 3e-7f},
        {-0.0f, 3e-7f},
        {1e-6f, 3e-7f},
        {0.5f, 3e-7f},
        {pi / 4, 3e-7f},
        {pi / 2 - 1e-4f, 3e-7f},
        {pi / 2, 3e-7f},
        {pi / 2 + 1e-4f, 3e-7f},
        {3.0f, 3e-7f},
        {pi - 1e-4f, 3e-7f},
        {pi, 3e-7f},
        {pi + 1e-4f, 3e-7f},
        {-pi / 2, 3e-7f},
        {-pi, 3e-7f},
        {-3.5f, 3e-7f},
        {2 * pi, 3e-7f},
        {100.0f, 3e-7f},
        {1234.567f, 3e-7f},
        {5155.0f, 3e-7f},
        {-5155.0f, 3e-7f},
        // The turn count rounded down where the argument is a hair past
        // half a turn: the reduced value lies just beyond π.
        {2089.15918f, 3e-7f},
        {19999.0f, 3e-7f},
        {99999.0f, 2e-6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "x = " << c.x);
        EXPECT_NEAR(fast_sine::sin(c.x), std::sin(c.x), c.within);
        EXPECT_NEAR(fast_sine::cos(c.x), std::cos(c.x), c.within);
    }
}

TEST(FastSine, StaysWithinThreeTenMillionthsUpToTwentyThousand) {
    // A step that is no multiple of a turn visits every phase.
    float worst = 0.0f;
    for (int k = 0; k < 400'000; ++k) {
        const float x = -20000.0f + static_cast<float>(k) * 0.1000037f;
        worst = std::max(worst, std::abs(fast_sine::sin(x) - std::sin(x)));
        worst = std::max(worst, std::abs(fast_sine::cos(x) - std::cos(x)));
    }
    EXPECT_LT(worst, 3e-7f);
}

TEST(FastSine, MeaninglessArgumentsStillGiveValuesInRange) {
    const float cases[] = {1e20f, -3e9f, 16777216.0f, std::numeric_limits<float>::max()};
    for (const float x : cases) {
        SCOPED_TRACE(::testing::Message() << "x = " << x);
        EXPECT_LE(std::abs(fast_sine::sin(x)), 1.0f + 1e-6f);
        EXPECT_LE(std::abs(fast_sine::cos(x)), 1.0f + 1e-6f);
    }
}

TEST(FastSine, TheCosineOfTurnsStaysWithinThreeTenMillionths) {
    // Against the cosine of 2π·turns in double: at the quarter turns, where
    // the reduction and the polynomial's ends meet, and across every phase
    // up to ten thousand turns each way.
    const auto off = [](float turns) {
        return std::abs(static_cast<double>(fast_sine::cos_turns(turns)) -
                        std::cos(2.0 * 3.14159265358979323846 * static_cast<double>(turns)));
    };
    const float cases[] = {0.0f, -0.0f, 1e-7f, 0.125f, 0.25f,   -0.25f,  0.5f,      -0.5f,     0.75f,
                           1.0f, 1.25f, -1.5f, 2.5f,   100.25f, 4095.5f, -8191.75f, 9999.999f, 0.49999997f};
    for (const float turns : cases) EXPECT_LT(off(turns), 3e-7) << "turns = " << turns;
    double worst = 0.0;
    for (int k = 0; k < 400'000; ++k)
        worst = std::max(worst, off(-10000.0f + static_cast<float>(k) * 0.0500037f));
    EXPECT_LT(worst, 3e-7);
    // A sine is the cosine a quarter turn on.
    EXPECT_NEAR(fast_sine::cos_turns(0.125f - 0.25f), std::sqrt(0.5), 3e-7);
    EXPECT_NEAR(fast_sine::cos_turns(0.75f - 0.25f), -1.0, 3e-7);
}

TEST(FastSine, TheCosineOfMeaninglessTurnsStaysInRange) {
    const float cases[] = {1e20f, -3e9f, 16777216.0f, 6291456.5f, std::numeric_limits<float>::max()};
    for (const float turns : cases) EXPECT_LE(std::abs(fast_sine::cos_turns(turns)), 1.0f + 1e-6f) << turns;
}

}  // namespace
}  // namespace client::session::frame
