#pragma once
// Sine and cosine for the air's wander and twinkle (which counts its waves
// in turns and takes them through `cos_turns`), written so that a loop
// over a block of specks compiles into vector code: plain float arithmetic
// and selects, no library call, no branch. The argument is reduced to one
// turn around 0 (2π split in three, so that the reduction is exact for the
// scene clock's arguments), folded into [-π/2, π/2] and fed to the Taylor
// series up to x^13, whose remainder there is below 1e-9.
//
// Within 3e-7 of std::sin and std::cos for |x| up to 20,000 (the air's
// arguments stay below 6000 while the scene clock runs mod 3600), within
// 2e-6 up to 10^5, where the reduction's rounding grows with the turns. Past
// 2^22 turns a float has no fraction left to take a sine of; the value stays
// bounded and means nothing.

#include <algorithm>
#include <cmath>

namespace client::session::frame::fast_sine {

namespace detail {

// x rounded to the nearest whole number, for |x| < 2^22; x itself beyond.
// Every choice in these functions picks between constants or values already
// worked out, so that it compiles into a vector select.
inline float nearest_whole(float x) {
    const float magic = std::abs(x) < 4194304.0f ? 12582912.0f : 0.0f;  // 1.5 · 2^23
    return (x + magic) - magic;
}

// x reduced by whole turns into [-π, π], or a hair past it where the turn
// count was rounded the other way (both folds below take that). Arguments
// too large for a sine are held within [-4, 4], so that the value stays
// bounded.
inline float within_a_turn(float x) {
    const float turns = nearest_whole(x * 0.15915494f);  // 1/2π
    // 2π = 6.28125 + 1.9353072e-3 + 1.0253132e-11; the first part has few
    // bits, so turns × it is exact.
    const float r = ((x - turns * 6.28125f) - turns * 1.9353072e-3f) - turns * 1.0253132e-11f;
    return std::min(std::max(r, -4.0f), 4.0f);
}

// sin(x) for |x| ≤ π/2.
inline float sin_near_zero(float x) {
    const float x2 = x * x;
    float p = 1.6059044e-10f;    // 1/13!
    p = p * x2 - 2.5052108e-8f;  // 1/11!
    p = p * x2 + 2.7557319e-6f;  // 1/9!
    p = p * x2 - 1.9841270e-4f;  // 1/7!
    p = p * x2 + 8.3333338e-3f;  // 1/5!
    p = p * x2 - 0.16666667f;    // 1/3!
    return x + x * (x2 * p);
}

}  // namespace detail

inline float sin(float x) {
    const float r = detail::within_a_turn(x);
    const float size = std::abs(r);
    // Past a quarter turn, sin(r) = sin(π - r), with π split in two so that
    // the difference is exact.
    const bool past = size > 1.5707964f;
    const float folded = ((past ? 3.1415927f : 0.0f) + (past ? -size : size)) + (past ? -8.742278e-8f : 0.0f);
    const float s = detail::sin_near_zero(folded);
    return r < 0.0f ? -s : s;
}

inline float cos(float x) {
    const float r = detail::within_a_turn(x);
    const float size = std::abs(r);
    // cos(r) = sin(π/2 - |r|), π/2 split in two.
    return detail::sin_near_zero((1.5707964f - size) - 4.371139e-8f);
}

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
