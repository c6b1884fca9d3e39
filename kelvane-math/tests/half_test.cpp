#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kelvane-math/half.hpp"

namespace {

using kelvane_math::half_from_float;

TEST(Half, RoundsToNearestEvenAndOverflowsToInfinity) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        std::uint16_t half;
    };
    const Case cases[] = {
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {1.0f, 0x3C00},
        {-2.0f, 0xC000},
        {0.5f, 0x3800},
        {65504.0f, 0x7BFF},   // the largest half
        {65519.99f, 0x7BFF},  // below the halfway point to 65536
        {65520.0f, 0x7C00},   // halfway: ties to even, which is infinity
        {1e6f, 0x7C00},       // overflow
        {-1e6f, 0xFC00},
        {inf, 0x7C00},
        {-inf, 0xFC00},
        {1.0f + 1.0f / 2048.0f, 0x3C00},     // halfway between 1 and the next half: even is 1
        {1.0f + 3.0f / 2048.0f, 0x3C02},     // halfway, odd below: rounds up to even
        {1.0f + 1.5f / 2048.0f, 0x3C01},     // past halfway
        {std::ldexp(1.0f, -24), 0x0001},     // the smallest subnormal
        {std::ldexp(1.0f, -25), 0x0000},     // half of it: ties to even zero
        {std::ldexp(1.5f, -25), 0x0001},     // past half of it
        {std::ldexp(3.0f, -25), 0x0002},     // 1.5 subnormal steps: ties to even 2
        {std::ldexp(1.0f, -14), 0x0400},     // the smallest normal
        {std::ldexp(1023.5f, -24), 0x0400},  // a subnormal rounding up into the normals
        {0.1f, 0x2E66},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(half_from_float(c.value), c.half) << c.value;
    }
    const std::uint16_t nan = half_from_float(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(nan & 0x7C00, 0x7C00);
    EXPECT_NE(nan & 0x03FF, 0);
}

}  // namespace
