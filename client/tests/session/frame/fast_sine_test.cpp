// The air's vector-friendly cosine of turns against the library's, over the
// arguments the air gives it and at the edges of its reduction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "client/session/frame/fast_sine.hpp"

namespace client::session::frame {
namespace {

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
