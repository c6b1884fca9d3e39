#pragma once
// The pieces every ambience generator is built from: its random streams, the
// noises, the state-variable filter stage and the row's band, the wander of
// gusts and pitches, the ring bank of struck partials and the event clock.
// All in 32-bit floats at the rate R of the mix; nothing here allocates.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "client/audio/ambience/tables/tables.hpp"

namespace client::audio::ambience::voices {

using tables::VoiceParams;

inline constexpr float tau = 2.0f * std::numbers::pi_v<float>;
inline constexpr float pi = std::numbers::pi_v<float>;
inline constexpr float root_two = 1.4142135f;
inline constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ULL;

// xorshift64*; a draw takes one step.
struct Stream {
    std::uint64_t s = 1;

    std::uint64_t next() {
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        return s * 0x2545F4914F6CDD1DULL;
    }
    float u() { return static_cast<float>(next() >> 40) * 0x1p-24f; }  // [0, 1)
    float w() { return 2.0f * u() - 1.0f; }                            // [-1, 1)
};

// A value spread by the golden ratio, never 0.
constexpr std::uint64_t spread(std::uint64_t x) {
    return (x * golden) | 1ULL;
}

inline Stream stream_a(std::uint64_t seed) {
    return {spread(seed)};
}
inline Stream stream_b(std::uint64_t seed) {
    return {spread(seed ^ 0x5DEECE66ULL)};
}
// The third stream of the types that need one: one more step of A after its
// building draws.
inline Stream stream_c(Stream& a) {
    a.next();
    return {(a.s * 0xFB04E8828C6A2F61ULL) | 1ULL};
}

// A factor that brings a level down by about 60 dB in `secs` seconds.
inline float decay_for(float secs, float rate) {
    return std::exp(-6.9f / (secs * rate));
}

inline float smoothstep(float x) {
    return x * x * (3.0f - 2.0f * x);
}

inline float fraction(float phase) {
    return phase - std::floor(phase);
}

struct Brown {
    float b = 0;
    float step(float w) {
        b = (b + 0.02f * w) * 0.998f;
        return b;
    }
};

// Kellet's economy pink-noise filter.
struct Pink {
    float b0 = 0, b1 = 0, b2 = 0;
    float step(float w) {
        b0 = 0.99765f * b0 + 0.0990460f * w;
        b1 = 0.96300f * b1 + 0.2965164f * w;
        b2 = 0.57000f * b2 + 1.0526913f * w;
        return b0 + b1 + b2 + 0.1848f * w;
    }
};

struct StageOut {
    float low = 0, band = 0, high = 0;
};

// A state-variable filter stage; `present` false passes its input through.
struct Stage {
    float g = 0, a1 = 0, k = root_two;
    float s1 = 0, s2 = 0;
    bool present = false;

    static Stage at(float hz, float damping, float rate) {
        Stage stage;
        stage.k = damping;
        stage.present = true;
        stage.tune(hz, rate);
        return stage;
    }
    // New coefficients for a new cut-off; the states are kept.
    void tune(float hz, float rate) {
        const float f = std::clamp(hz, 5.0f, 0.45f * rate);
        g = std::tan(pi * f / rate);
        a1 = 1.0f / (1.0f + g * (g + k));
    }
    StageOut run(float x) {
        const float p = (g * (x - s2) + s1) * a1;
        const float q = s2 + g * p;
        s1 = 2.0f * p - s1;
        s2 = 2.0f * q - s2;
        return {q, p, x - k * p - q};
    }
    float low(float x) { return present ? run(x).low : x; }
    float high(float x) { return present ? run(x).high : x; }
    float band(float x) { return present ? run(x).band : x; }
};

// The row's band: a high-pass at `low_hz`, then a low-pass at `high_hz`,
// each only when its edge is above 0.
struct Band {
    Stage high_pass, low_pass;

    static Band of(float low_hz, float high_hz, float rate) {
        Band band;
        if (low_hz > 0) band.high_pass = Stage::at(low_hz, root_two, rate);
        if (high_hz > 0) band.low_pass = Stage::at(high_hz, root_two, rate);
        return band;
    }
    float run(float x) { return low_pass.low(high_pass.high(x)); }
};

// A value drifting between -1 and 1 towards targets drawn every ~T seconds.
struct Wander {
    float v = 0, target = 0, countdown = 0;
    float interval = 1, coef = 0;

    static Wander of(float interval, float time_constant, float rate, Stream& a) {
        Wander wander;
        wander.v = a.w();
        wander.target = a.w();
        wander.interval = interval;
        wander.coef = 1.0f - std::exp(-1.0f / (time_constant * rate));
        return wander;
    }
    float step(Stream& a, float rate) {
        countdown -= 1.0f / rate;
        if (countdown <= 0) {
            target = a.w();
            countdown = (a.u() + 0.5f) * interval;
        }
        v += (target - v) * coef;
        return v;
    }
};

// Eight decaying sine partials; a new note takes the quietest.
struct RingBank {
    struct Partial {
        float amplitude = 0, decay = 0, phase = 0, increment = 0, glide = 0;
    };
    std::array<Partial, 8> partials{};

    void note(float increment, float glide, float decay, float amplitude) {
        std::size_t quietest = 0;
        for (std::size_t i = 1; i < partials.size(); ++i)
            if (partials[i].amplitude < partials[quietest].amplitude) quietest = i;
        partials[quietest] = {amplitude, decay, 0.0f, increment, glide};
    }
    float sample() {
        float sum = 0;
        for (auto& p : partials) {
            if (p.amplitude < 0.00001f) continue;
            sum += p.amplitude * std::sin(tau * p.phase);
            p.amplitude *= p.decay;
            p.phase = fraction(p.phase + p.increment);
            p.increment *= p.glide;
        }
        return sum;
    }
    bool above(float floor) const {
        for (const auto& p : partials)
            if (p.amplitude > floor) return true;
        return false;
    }
};

// The clock of one event: `tick` gives the time before this sample.
struct EventClock {
    bool playing = false;
    float t = 0;

    void start() {
        playing = true;
        t = 0;
    }
    float tick(float length, float rate) {
        const float t_old = t;
        t += 1.0f / rate;
        playing = length > t;
        return t_old;
    }
};

// What every kind's building starts from.
struct Setup {
    VoiceParams voice;
    float rate = 48000;
    Stream a, b;
    Band band;
    float centre = 1000;  // Hz
    float upper = 2000;   // Hz
    float gust = 6;       // s
};

Setup common_setup(const VoiceParams& voice, std::uint64_t seed, float rate);

}  // namespace client::audio::ambience::voices
