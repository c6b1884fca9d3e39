#pragma once
// The small signal pieces every synthesized sound is built from. Plain values,
// single precision, stepped once per sample; nothing here allocates.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace client::audio::synth {

inline constexpr float pi = std::numbers::pi_v<float>;
// The quality 0.707 as the filters store it.
inline constexpr float k_butterworth = 1.41442716f;

inline float smoothstep(float x) {
    const float t = std::clamp(x, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

inline float soft_clip(float x) {
    return x / (1.0f + 0.6f * std::fabs(x));
}

// Phases are never negative.
inline float frac(float x) {
    return x - std::trunc(x);
}

// The position x taken into [0, 1).
inline float wrap01(float x) {
    float r = x - std::floor(x);
    return r >= 1.0f ? 0.0f : r;
}

// A cutoff kept where every filter is stable.
inline float clamp_cutoff(float fc, float fs) {
    return std::clamp(fc, 10.0f, 0.45f * fs);
}
inline float fixed_cutoff(float fc, float fs) {
    return std::min(fc, 0.45f * fs);
}

// Trapezoidal state-variable filter.
struct Svf {
    float a1 = 0, a2 = 0, a3 = 0, k = 0;
    float s1 = 0, s2 = 0;
    float low = 0, band = 0, high = 0;

    void set(float fc, float q, float fs) { set_k(fc, q == 0.707f ? k_butterworth : 1.0f / q, fs); }
    void set_k(float fc, float kk, float fs) {
        const float g = std::tan(pi * fc / fs);
        k = kk;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }
    void step(float x) {
        const float t = x - s2;
        const float y1 = a1 * s1 + a2 * t;
        const float y2 = s2 + a2 * s1 + a3 * t;
        s1 = 2.0f * y1 - s1;
        s2 = 2.0f * y2 - s2;
        low = y2;
        band = k * y1;
        high = x - k * y1 - y2;
    }
    float lowpass(float x) { return step(x), low; }
    float bandpass(float x) { return step(x), band; }
    float highpass(float x) { return step(x), high; }
};

// Chamberlin resonator; its states are held within ±8 so it stays bounded
// when its frequency coefficient reaches the limit.
struct Resonator {
    float fc = 0, q = 1;
    float low = 0, band = 0;
    float step(float x, float fs) {
        const float f = std::min(2.0f * std::sin(pi * fc / fs), 1.2f);
        const float d = std::min(1.0f / q, 1.9f);
        const float high = x - low - d * band;
        band += f * high;
        low += f * band;
        low = std::clamp(low, -8.0f, 8.0f);
        band = std::clamp(band, -8.0f, 8.0f);
        return band;
    }
};

// The cookbook peaking equaliser, direct form I.
struct PeakingEq {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void set(float f0, float gain_db, float q, float fs) {
        const float a = std::pow(10.0f, gain_db / 40.0f);
        const float w0 = 2.0f * pi * f0 / fs;
        const float alpha = std::sin(w0) / (2.0f * q);
        const float d = 1.0f + alpha / a;
        b0 = (1.0f + alpha * a) / d;
        b1 = a1 = -2.0f * std::cos(w0) / d;
        b2 = (1.0f - alpha * a) / d;
        a2 = (1.0f - alpha / a) / d;
    }
    void copy_coefficients(const PeakingEq& o) { b0 = o.b0, b1 = o.b1, b2 = o.b2, a1 = o.a1, a2 = o.a2; }
    float step(float x) {
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

inline float one_pole_coefficient(float fc, float fs) {
    return std::min(1.0f - std::exp(-2.0f * pi * fc / fs), 1.0f);
}
// The coefficient of a value that follows its target at `rate` per second.
inline float follow_coefficient(float rate, float dt) {
    return 1.0f - std::exp(-rate * dt);
}

// xorshift32: white values from −1 to 1; every draw advances the state once.
struct Noise {
    std::uint32_t s = 1;
    std::uint32_t next_state() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    float draw() { return 2.0f * static_cast<float>(next_state()) * 0x1p-32f - 1.0f; }
};

// The output limiter: transparent up to 0.8, then bending toward 1.
inline float limit(float x) {
    constexpr float k = 1.0f - 0.8f;
    const float m = std::fabs(x);
    if (!(m > 0.8f)) return x;
    const float y = 0.8f + k * std::tanh((m - 0.8f) / k);
    return x < 0 ? -y : y;
}

}  // namespace client::audio::synth
