#pragma once
// The building blocks of the two reverbs: one-pole low-passes, delay lines,
// low-passed feedback combs and all-passes (the channel reverb), delay
// buffers, modulated diffusers and the late feedback delay network with its
// absorption filters (the stereo reverb). Everything runs at 44,100 frames
// per second; these are the structures processing starts from, built by the
// constructors below and copied whole (delay memories included).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kelvane_sound::dsp {

inline constexpr std::uint32_t sample_rate = 44'100;

struct OnePole {
    float a0 = 1;
    float b1 = 0;
    float last = 0;
    // A low-pass of normalised cutoff `fc`, used within 0 … 1:
    // b1 = e^(−2π·fc), a0 = 1 − b1.
    static OnePole low_pass(float fc);
    friend bool operator==(const OnePole&, const OnePole&) = default;
};

struct DelayLine {
    std::vector<float> samples;  // the delay memory
    float last = 0;
    std::uint32_t pos = 0;
    static DelayLine of_length(std::uint32_t length) { return {std::vector<float>(length, 0.0f), 0, 0}; }
    friend bool operator==(const DelayLine&, const DelayLine&) = default;
};

struct LpfComb {
    OnePole low_pass;
    DelayLine delay_line;
    float feedback = 0;
    friend bool operator==(const LpfComb&, const LpfComb&) = default;
};

struct AllPass {
    DelayLine delay_line;
    float gain = 0.5f;
    friend bool operator==(const AllPass&, const AllPass&) = default;
};

// One channel of the comb/all-pass reverb.
struct ChannelReverb {
    float fc = 0;
    std::uint32_t sample_rate = dsp::sample_rate;
    std::uint32_t stereo_spread = 0;
    std::vector<LpfComb> lp_fb_comb_filters;
    std::vector<AllPass> all_pass_filters;

    // Eight combs that fall by 60 dB in `decay_time` seconds and four
    // all-passes, every delay `spread` samples longer than the table's.
    static ChannelReverb create(std::uint32_t spread, float fc, float decay_time);
    friend bool operator==(const ChannelReverb&, const ChannelReverb&) = default;
};

inline constexpr std::array<std::uint32_t, 8> comb_lengths = {1557, 1617, 1491, 1422, 1277, 1356, 1188, 1116};
inline constexpr std::array<std::uint32_t, 4> all_pass_lengths = {225, 556, 441, 341};

struct DelayBuf {
    std::vector<float> buf;
    std::uint32_t pos = 0;
    // The stereo reverb's pre-delay memory: 23,057 samples.
    static DelayBuf create() { return of_length(23'057); }
    static DelayBuf of_length(std::size_t length) { return {std::vector<float>(length, 0.0f), 0}; }
    friend bool operator==(const DelayBuf&, const DelayBuf&) = default;
};

struct Diffuser {
    DelayBuf buf;
    float base_len = 0;   // samples
    float gain = 0;
    float depth = 0;      // modulation depth, samples
    float phase = 0;
    float phase_inc = 0;  // radians per sample
    float len = 0;        // current delay, samples

    // A buffer of ceil(base_len + depth) + 4 samples, modulated at `rate_hz`.
    static Diffuser create(float base_len, float gain, float depth, float rate_hz);
    friend bool operator==(const Diffuser&, const Diffuser&) = default;
};

struct Absorb {
    float a0 = 0;
    float b1 = 0;
    float state = 0;
    friend bool operator==(const Absorb&, const Absorb&) = default;
};

inline constexpr std::size_t late_lines = 16;
inline constexpr std::array<std::uint32_t, late_lines> late_delay_lengths = {
    907, 1049, 1201, 1361, 1499, 1657, 1811, 1949, 2113, 2269, 2411, 2579, 2711, 2887, 3049, 3299};
inline constexpr std::array<std::uint32_t, late_lines> late_diffuser_lengths = {
    113, 149, 181, 211, 241, 277, 307, 337, 367, 397, 431, 461, 491, 521, 557, 587};
inline constexpr std::array<float, late_lines> late_diffuser_rates = {
    0.31f, 0.43f, 0.37f, 0.53f, 0.29f, 0.61f, 0.47f, 0.71f, 0.34f, 0.67f, 0.41f, 0.59f, 0.27f, 0.73f, 0.49f, 0.57f};

// The late feedback delay network of the stereo reverb.
struct LateFDN {
    std::array<DelayBuf, late_lines> delays;
    std::array<Diffuser, late_lines> diffusers;
    std::array<Absorb, late_lines> absorb{};
    std::array<float, late_lines> lengths{};
    std::array<float, late_lines> state{};

    static LateFDN create();
    friend bool operator==(const LateFDN&, const LateFDN&) = default;
};

// The stereo reverb's four input diffusers.
std::vector<Diffuser> build_in_diffusers();

// Debug forms: each record with its fields in order; a delay memory shows
// its length only ("[1557 samples]").
std::string debug_text(const OnePole& value);
std::string debug_text(const DelayLine& value);
std::string debug_text(const LpfComb& value);
std::string debug_text(const AllPass& value);
std::string debug_text(const ChannelReverb& value);
std::string debug_text(const DelayBuf& value);
std::string debug_text(const Diffuser& value);
std::string debug_text(const Absorb& value);
std::string debug_text(const LateFDN& value);

}  // namespace kelvane_sound::dsp
