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

}  // namespace
}  // namespace client::session::frame
