#include "kelvane-sound/dsp/reverb_parts.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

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

}  // namespace kelvane_sound::dsp
