#pragma once
// What the small piece mixes (menu blips, cannon booms, flipper snaps, bumper
// pops) share: a fixed list of voices that keeps its order, the equal-power
// pan, the voice seeds and their noise, and lengths in frames.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace client::audio::piece {

inline constexpr float quarter_pi = 0.7853982f;
inline constexpr float two_pi = 6.2831853f;

// At most N voices, oldest first; never allocates.
template <class V, std::size_t N>
class VoiceList {
public:
    // Appends, dropping the oldest when full.
    void push(const V& v) {
        if (count_ == N) drop_front();
        items_[count_++] = v;
    }
    template <class Done>
    void remove_if(Done done) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count_; ++i)
            if (!done(items_[i])) {
                // Most frames end no voice: nothing is copied onto itself.
                if (kept != i) items_[kept] = items_[i];
                ++kept;
            }
        count_ = kept;
    }
    std::span<V> all() { return {items_.data(), count_}; }
    std::span<const V> all() const { return {items_.data(), count_}; }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    static constexpr std::size_t limit = N;

private:
    void drop_front() {
        std::move(items_.begin() + 1, items_.begin() + static_cast<std::ptrdiff_t>(count_), items_.begin());
        --count_;
    }
    std::array<V, N> items_{};
    std::size_t count_ = 0;
};

struct PanGains {
    float left = 0, right = 0;
};
// −1 left to 1 right, clamped, as an equal-power pair.
inline PanGains pan_gains(float pan) {
    const float p = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
    const float angle = (p + 1.0f) * quarter_pi;
    return {std::cos(angle), std::sin(angle)};
}

// The mix's seed generator, advanced once per new voice.
inline std::uint32_t next_seed(std::uint32_t& state) {
    state = state * 747796405u + 2891336453u;
    return state;
}
// A voice's own white noise in [−1, 1), advancing its seed.
inline float voice_noise(std::uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) * 0x1p-24f * 2.0f - 1.0f;
}

// A time knob in milliseconds as frames, at least one.
inline float frames_of(float ms, float rate) {
    return std::max(ms * 0.001f * rate, 1.0f);
}
// min(age / length, 1), the division skipped once the ramp is over: the same
// value, since a quotient of at least 1 is what min turns into 1.
inline float ramp(float age, float length) {
    return age >= length ? 1.0f : std::min(age / length, 1.0f);
}
// 1 at the start of a length, 0.01 (−40 dB) at its end.
inline float decay_over(float age, float length) {
    return std::exp(-4.6f * age / length);
}
// The same decay followed frame by frame: the factor that takes
// exp(−depth × age / length) from one frame to the next. A voice multiplies
// its envelope by it once a frame instead of calling exp for every voice.
inline float decay_step(float length, float depth = 4.6f) {
    return std::exp(-depth / length);
}
inline float low_pass_k(float hz, float rate) {
    return 1.0f - std::exp(-two_pi * std::max(hz, 1.0f) / rate);
}
// The gain that keeps white noise at its power through that lowpass.
inline float low_pass_norm(float k) {
    return std::sqrt((2.0f - k) / k);
}
inline float fraction(float x) {
    return x - std::trunc(x);
}

// The voices' soft clip. The library's tanhf (through expm1f) took half of
// the mixes' time; this form stays within 1e-6 of it (the pieces test sweeps
// it), which no one hears, and the mixes are not part of the deterministic
// race. A sine of the same kind was no quicker than the library's sinf here,
// so the voices keep sinf.
//
// tanh as 1 − 2 / (e^2x + 1): the library's expf is several times quicker
// than its tanhf. Both infinities land on ±1 and a NaN stays one.
inline float quick_tanh(float x) {
    return 1.0f - 2.0f / (std::exp(2.0f * x) + 1.0f);
}
struct Frame {
    float left = 0, right = 0;
};

// One frame of a list of panned voices: each voice's sample (which steps
// the voice's own state) summed through its pan gains, every voice a frame
// older, the voices that `ended` dropped, and the sum at `level`.
template <class V, std::size_t N, class Sample, class Ended>
Frame mix_frame(VoiceList<V, N>& voices, float level, Sample sample, Ended ended) {
    if (voices.empty()) return {};
    Frame out;
    for (auto& v : voices.all()) {
        const float value = sample(v);
        out.left += value * v.left, out.right += value * v.right;
        v.age += 1.0f;
    }
    voices.remove_if(ended);
    return {out.left * level, out.right * level};
}

}  // namespace client::audio::piece
