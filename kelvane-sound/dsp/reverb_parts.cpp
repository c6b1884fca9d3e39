#include "kelvane-sound/dsp/reverb_parts.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "common/text.hpp"

namespace kelvane_sound::dsp {

OnePole OnePole::low_pass(float fc) {
    const float used = std::isnan(fc) ? 0.0f : std::clamp(fc, 0.0f, 1.0f);
    const float b1 = std::exp(-2.0f * std::numbers::pi_v<float> * used);
    return {1.0f - b1, b1, 0.0f};
}

ChannelReverb ChannelReverb::create(std::uint32_t spread, float fc, float decay_time) {
    ChannelReverb reverb;
    reverb.fc = fc;  // kept as given; the one-pole uses it within 0 … 1
    reverb.stereo_spread = spread;
    const OnePole low_pass = OnePole::low_pass(fc);
    for (const std::uint32_t base : comb_lengths) {
        const std::uint32_t length = base + spread;
        // The comb falls by 60 dB in decay_time.
        const float feedback = std::pow(0.001f, static_cast<float>(length) / 44'100.0f / decay_time);
        reverb.lp_fb_comb_filters.push_back({low_pass, DelayLine::of_length(length), feedback});
    }
    for (const std::uint32_t base : all_pass_lengths) {
        reverb.all_pass_filters.push_back({DelayLine::of_length(base + spread), 0.5f});
    }
    return reverb;
}

Diffuser Diffuser::create(float base_len, float gain, float depth, float rate_hz) {
    Diffuser d;
    d.buf = DelayBuf::of_length(static_cast<std::size_t>(std::ceil(base_len + depth)) + 4);
    d.base_len = base_len;
    d.gain = gain;
    d.depth = depth;
    d.phase = 0;
    d.phase_inc = 2.0f * std::numbers::pi_v<float> * rate_hz / 44'100.0f;
    d.len = base_len;
    return d;
}

LateFDN LateFDN::create() {
    LateFDN late;
    for (std::size_t i = 0; i < late_lines; ++i) {
        late.delays[i] = DelayBuf::of_length(late_delay_lengths[i] + 4);
        late.diffusers[i] =
            Diffuser::create(static_cast<float>(late_diffuser_lengths[i]), 0.5f, 2.5f, late_diffuser_rates[i]);
    }
    return late;
}

std::vector<Diffuser> build_in_diffusers() {
    return {
        Diffuser::create(210, 0.75f, 0, 0),
        Diffuser::create(159, 0.75f, 0, 0),
        Diffuser::create(562, 0.625f, 4, 0.13f),
        Diffuser::create(411, 0.625f, 3, 0.19f),
    };
}

namespace {

std::string f32(float value) {
    return common::debug_f32(value);
}

std::string samples_text(std::size_t count) {
    return fmt::format("[{} samples]", count);
}

// "[a, b, ...]" of each element's debug form.
template <class Range, class F>
std::string list_text(const Range& values, F&& render) {
    std::string out = "[";
    bool first = true;
    for (const auto& value : values) {
        if (!first) out += ", ";
        first = false;
        out += render(value);
    }
    return out + "]";
}

}  // namespace

std::string debug_text(const OnePole& p) {
    return fmt::format("OnePole {{ a0: {}, b1: {}, last: {} }}", f32(p.a0), f32(p.b1), f32(p.last));
}

std::string debug_text(const DelayLine& d) {
    return fmt::format("DelayLine {{ samples: {}, last: {}, pos: {} }}", samples_text(d.samples.size()),
                       f32(d.last), d.pos);
}

std::string debug_text(const LpfComb& c) {
    return fmt::format("LpfComb {{ low_pass: {}, delay_line: {}, feedback: {} }}", debug_text(c.low_pass),
                       debug_text(c.delay_line), f32(c.feedback));
}

std::string debug_text(const AllPass& a) {
    return fmt::format("AllPass {{ delay_line: {}, gain: {} }}", debug_text(a.delay_line), f32(a.gain));
}

std::string debug_text(const ChannelReverb& r) {
    return fmt::format(
        "ChannelReverb {{ fc: {}, sample_rate: {}, stereo_spread: {}, lp_fb_comb_filters: {}, "
        "all_pass_filters: {} }}",
        f32(r.fc), r.sample_rate, r.stereo_spread,
        list_text(r.lp_fb_comb_filters, [](const LpfComb& c) { return debug_text(c); }),
        list_text(r.all_pass_filters, [](const AllPass& a) { return debug_text(a); }));
}

std::string debug_text(const DelayBuf& d) {
    return fmt::format("DelayBuf {{ buf: {}, pos: {} }}", samples_text(d.buf.size()), d.pos);
}

std::string debug_text(const Diffuser& d) {
    return fmt::format(
        "Diffuser {{ buf: {}, base_len: {}, gain: {}, depth: {}, phase: {}, phase_inc: {}, len: {} }}",
        debug_text(d.buf), f32(d.base_len), f32(d.gain), f32(d.depth), f32(d.phase), f32(d.phase_inc),
        f32(d.len));
}

std::string debug_text(const Absorb& a) {
    return fmt::format("Absorb {{ a0: {}, b1: {}, state: {} }}", f32(a.a0), f32(a.b1), f32(a.state));
}

std::string debug_text(const LateFDN& l) {
    return fmt::format("LateFDN {{ delays: {}, diffusers: {}, absorb: {}, lengths: {}, state: {} }}",
                       list_text(l.delays, [](const DelayBuf& d) { return debug_text(d); }),
                       list_text(l.diffusers, [](const Diffuser& d) { return debug_text(d); }),
                       list_text(l.absorb, [](const Absorb& a) { return debug_text(a); }),
                       list_text(l.lengths, f32), list_text(l.state, f32));
}

}  // namespace kelvane_sound::dsp
