#pragma once
// The exponential and the angle of a direction as the wheel-effect nodes
// draw with them, every frame, for up to 1,800 puffs and 500 sparks: inline
// float arithmetic in place of the library's calls, which cost most of a
// frame's sync. Only drawn values use them; the world's step keeps the
// library's functions.
//
// exp is within 2 units in the last place of std::exp for every argument
// from -87.3 to 88.3 (a puff's is at most 0), gives 0 below and
// infinity above, and passes not-a-number through. atan2 is within 5e-7 rad (two units in the last place of
// π) of std::atan2 for finite arguments, except that a direction of no length has the angle 0 whatever the
// zeros' signs.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace client::effects::wheel_effects::drawn_math {

// Without a branch, so that a loop of it compiles into vector code: the
// ends are chosen after the sum, which is made on an argument held within
// them.
[[gnu::always_inline]] inline float exp(float x) {
    const float lowest = -87.33654f, highest = 88.37626f;  // past them the result is no normal float
    const float held = x > lowest ? (x < highest ? x : highest) : lowest;  // not-a-number is held too
    // x = n·ln 2 + r with |r| ≤ ln 2 / 2: ln 2 split in two so that n times
    // the first part is exact.
    const float magic = 12582912.0f;  // 1.5 · 2^23: adding it rounds to a whole number
    const float n = (held * 1.44269504f + magic) - magic;
    const float r = (held - n * 0.693359375f) - n * -2.12194440e-4f;
    // e^r = 1 + r + r²·P(r), P fitted to the interval, summed in pairs of
    // terms so that the sums do not wait on one another.
    const float r2 = r * r;
    const float low = 5.0000001201e-1f + 1.6666665459e-1f * r;
    const float middle = 4.1665795894e-2f + 8.3334519073e-3f * r;
    const float high = 1.3981999507e-3f + 1.9875691500e-4f * r;
    const float p = low + r2 * (middle + r2 * high);
    const float e = (p * r2 + r) + 1.0f;
    // Times 2^n, n from -126 to 127, made from its exponent bits.
    const auto scale =
        std::bit_cast<float>(static_cast<std::uint32_t>(static_cast<std::int32_t>(n) + 127) << 23);
    const float inside = e * scale;
    const float outside = x > highest ? std::numeric_limits<float>::infinity() : 0.0f;
    const float result = x >= lowest && x <= highest ? inside : outside;
    return x == x ? result : x;  // not-a-number passes through
}

[[gnu::always_inline]] inline float atan2(float y, float x) {
    const float ax = std::abs(x), ay = std::abs(y);
    const float big = ax > ay ? ax : ay, small = ax > ay ? ay : ax;
    const float a = big > 0.0f ? small / big : 0.0f;  // the tangent of the angle to the nearer axis, 0 to 1
    // Past tan(π/8) the angle is π/4 plus that of (a − 1)/(a + 1), which
    // lies within ±tan(π/8) again, where the series below holds.
    const bool upper = a > 0.41421356f;
    const float t = upper ? (a - 1.0f) / (a + 1.0f) : a;
    const float z = t * t;
    float p = 8.05374449538e-2f;
    p = p * z - 1.38776856032e-1f;
    p = p * z + 1.99777106478e-1f;
    p = p * z - 3.33329491539e-1f;
    const float near_axis = p * z * t + t + (upper ? 0.78539816f : 0.0f);
    const float from_x = ay > ax ? 1.57079633f - near_axis : near_axis;
    const float turned = x < 0.0f ? 3.14159265f - from_x : from_x;
    return std::copysign(turned, y);
}

}  // namespace client::effects::wheel_effects::drawn_math
