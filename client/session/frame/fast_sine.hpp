#pragma once
// The cosine the air's wander and twinkle take, counting their waves in
// turns, written so that a loop over a block of specks compiles into vector
// code: plain float arithmetic and selects, no library call, no branch.

#include <algorithm>
#include <cmath>

namespace client::session::frame::fast_sine {

// cos(2π·turns), for an argument already counted in turns: the reduction
// is then one rounding to the nearest whole turn, which is exact, and
// there is no fold, since cos(2πr) = sin(2π(1/4 − |r|)) for |r| ≤ 1/2
// lies where the odd polynomial below holds (a least-squares fit of
// sin(2πx) on |x| ≤ 1/4 at Chebyshev nodes). A sine is the cosine a
// quarter turn on: sin(2πx) = cos_turns(x − 1/4).
//
// Within 3e-7 of the exact cosine of 2π·turns for |turns| below 2^22 (the
// air's turns stay below 10^4 while its clock runs below 10^4 s); beyond,
// a float has too few bits left for a phase, and the value stays within
// [-1, 1] and means nothing.
inline float cos_turns(float turns) {
    const float magic = 12582912.0f;  // 1.5 · 2^23: the sum keeps no fraction
    const float whole = (turns + magic) - magic;
    // The difference is exact; past 2^22 turns the rounding above may miss
    // by more than a half, and the clamp keeps the value bounded.
    const float off = std::min(std::abs(turns - whole), 0.5f);
    const float x = 0.25f - off;
    const float x2 = x * x;
    float p = 39.7598267f;
    p = p * x2 - 76.5811691f;
    p = p * x2 + 81.602478f;
    p = p * x2 - 41.3416824f;
    p = p * x2 + 6.28318548f;
    return x * p;
}

}  // namespace client::session::frame::fast_sine
