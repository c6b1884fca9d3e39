#pragma once
// Test support for listening by numbers: a real radix-2 FFT with a Hann
// window, and a driver that runs the synthesizer on steady parameters.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

#include "client/audio/params.hpp"
#include "client/audio/synth/synth.hpp"

namespace client::audio::testing {

// Magnitudes of the first half of the spectrum of `x` (its length a power of
// two), Hann-windowed; bin i is i × rate / n Hz.
inline std::vector<double> spectrum(const std::vector<float>& x) {
    const std::size_t n = x.size();
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double w =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        a[i] = {static_cast<double>(x[i]) * w, 0.0};
    }
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k];
                const auto v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
    std::vector<double> mag(n / 2);
    for (std::size_t i = 0; i < n / 2; ++i) mag[i] = std::abs(a[i]);
    return mag;
}

// The strongest bin's frequency between `lo` and `hi` Hz.
inline double strongest(const std::vector<double>& mag, double rate, double lo, double hi) {
    const double bin = rate / (2.0 * static_cast<double>(mag.size()));
    std::size_t best = 0;
    for (std::size_t i = static_cast<std::size_t>(lo / bin);
         i <= static_cast<std::size_t>(hi / bin) && i < mag.size(); ++i)
        if (mag[i] > mag[best] || best == 0) best = i;
    return static_cast<double>(best) * bin;
}

// The largest magnitude within ±`share` of `f`.
inline double level_near(const std::vector<double>& mag, double rate, double f, double share) {
    const double bin = rate / (2.0 * static_cast<double>(mag.size()));
    double most = 0;
    for (auto i = static_cast<std::size_t>(f * (1 - share) / bin);
         i <= static_cast<std::size_t>(f * (1 + share) / bin); ++i)
        most = std::max(most, mag[i]);
    return most;
}

// The median magnitude between `lo` and `hi` Hz: the floor peaks stand on.
inline double floor_between(const std::vector<double>& mag, double rate, double lo, double hi) {
    const double bin = rate / (2.0 * static_cast<double>(mag.size()));
    std::vector<double> part(mag.begin() + static_cast<std::ptrdiff_t>(lo / bin),
                             mag.begin() + static_cast<std::ptrdiff_t>(hi / bin));
    std::nth_element(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(part.size() / 2), part.end());
    return part[part.size() / 2];
}

// The car held at a steady engine speed and throttle.
inline AudioParams steady(float rpm, float throttle) {
    AudioParams p;
    p.rpm = rpm;
    p.effective_throttle = throttle;
    p.throttle_input = throttle;
    p.speed = rpm / 200.0f;
    p.master = 1.0f;
    return p;
}

// Runs `synth` for `frames` samples in blocks of 512 with the same record,
// and gives the samples.
inline std::vector<float> drive(synth::Synth& synth, const AudioParams& params, std::size_t frames) {
    std::vector<float> out;
    out.reserve(frames);
    while (out.size() < frames) {
        synth.begin_block(params);
        for (int i = 0; i < 512 && out.size() < frames; ++i) out.push_back(synth.sample());
    }
    return out;
}

}  // namespace client::audio::testing
