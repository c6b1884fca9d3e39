#include "client/audio/bumper.hpp"

#include <algorithm>
#include <cmath>

namespace client::audio::bumper {

BumperMix::BumperMix(kelvane_core::sync::Receiver<Pop> receiver, float sample_rate, std::uint32_t seed)
    : receiver_(std::move(receiver)), rate_(sample_rate), seed_(seed) {
    shape_of(tune_);
}

void BumperMix::shape_of(const SoundTune& k) {
    using piece::two_pi;
    Shape& s = shape_;
    s.attack = piece::frames_of(k.bumper_attack_ms, rate_);
    s.click_len = piece::frames_of(k.bumper_click_ms, rate_);
    s.delay = k.bumper_ding_delay_ms * 0.001f * rate_;
    s.ding_len = piece::frames_of(k.bumper_ding_ms, rate_);
    s.end = std::max(s.delay + s.ding_len, s.click_len);
    s.r = std::exp(-two_pi / 2.0f * k.bumper_click_hz / (std::max(k.bumper_click_q, 0.3f) * rate_));
    s.c = 2.0f * s.r * std::cos(two_pi * k.bumper_click_hz / rate_);
    s.ding_inc = k.bumper_ding_hz / rate_, s.fifth_inc = 1.5f * k.bumper_ding_hz / rate_;
    s.shine_inc = k.bumper_ding_hz * k.bumper_shine_ratio / rate_;
    s.click_step = piece::decay_step(s.click_len), s.ding_step = piece::decay_step(s.ding_len);
}

void BumperMix::begin_block(const SoundTune& tune, float gain) {
    if (tune != tune_) shape_of(tune);
    tune_ = tune;
    gain_ = gain * tune.bumper_level;
    const auto& k = tune_;
    while (auto pop = receiver_.try_recv()) {
        if (!(pop->level > 0) || !(gain_ > 0)) continue;
        const float s = std::isnan(pop->strength) ? 0.0f : std::clamp(pop->strength, 0.0f, 1.0f);
        const float a = std::pow(s, k.bumper_curve);
        const auto pan = piece::pan_gains(pop->pan);
        PopVoice v;
        v.left = pan.left, v.right = pan.right;
        v.thock_length =
            std::max((s * k.bumper_thock_grow + 1.0f) * k.bumper_thock_ms * 0.001f * rate_, 1.0f);
        v.thock_step = piece::decay_step(v.thock_length);
        v.noise = piece::next_seed(seed_);
        v.gain = (k.bumper_least + (1.0f - k.bumper_least) * a) * pop->level;
        voices_.push(v);
    }
}

piece::Frame BumperMix::frame() {
    const auto& k = tune_;
    const Shape& s = shape_;
    using piece::two_pi;
    const auto sample = [&](PopVoice& v) {
        const float t = v.age;
        float thock = 0;
        const float i = t / v.thock_length;
        if (i < 1.0f) {
            v.thock_phase =
                piece::fraction(v.thock_phase + (1.0f - k.bumper_thock_drop * i) * k.bumper_thock_hz / rate_);
            thock = std::sin(two_pi * v.thock_phase) * v.thock_env * k.bumper_thock_level;
        }
        float click = 0;
        if (t < s.click_len) {
            const float white = piece::voice_noise(v.noise);
            const float y = (1.0f - s.r) * white + s.c * v.y1 - s.r * s.r * v.y2;
            v.y2 = v.y1, v.y1 = y;
            click = v.click_env * y * k.bumper_click_level;
        }
        float ding = 0;
        const float u = t - s.delay;
        if (u >= 0 && u < s.ding_len) {
            // The ding starts between frames when its delay is no whole frame.
            if (!v.ringing) v.ding_env = std::exp(-4.6f * u / s.ding_len), v.ringing = true;
            v.ding_phase = piece::fraction(v.ding_phase + s.ding_inc);
            v.fifth_phase = piece::fraction(v.fifth_phase + s.fifth_inc);
            v.shine_phase = piece::fraction(v.shine_phase + s.shine_inc);
            // The shine decays twice as fast: exp(−9.2u/L) is the square of exp(−4.6u/L).
            ding = (v.ding_env * (std::sin(two_pi * v.fifth_phase) * k.bumper_ding_fifth +
                                  std::sin(two_pi * v.ding_phase)) +
                    (v.ding_env * v.ding_env) * std::sin(two_pi * v.shine_phase) * k.bumper_shine_level) *
                   piece::ramp(u, s.attack) * k.bumper_ding_level;
            v.ding_env *= s.ding_step;
        }
        v.thock_env *= v.thock_step, v.click_env *= s.click_step;
        return (thock + click + ding) * piece::ramp(t, s.attack) * v.gain;
    };
    return piece::mix_frame(voices_, gain_, sample, [end_all = s.end](const PopVoice& v) {
        return v.age >= std::max(end_all, v.thock_length);
    });
}

std::pair<BumperLink, BumperMix> make_mix(float sample_rate, std::uint32_t seed) {
    auto [tx, rx] = kelvane_core::sync::unbounded_channel<Pop>();
    return {BumperLink(std::move(tx)), BumperMix(std::move(rx), sample_rate, seed)};
}

float pop_strength(float impact_speed, const SoundTune& k) {
    const float span = k.bumper_full_ms - k.bumper_quiet_ms;
    if (!(span > 0)) return impact_speed > k.bumper_quiet_ms ? 1.0f : 0.0f;
    const float s = (impact_speed - k.bumper_quiet_ms) / span;
    return std::isnan(s) ? 0.0f : std::clamp(s, 0.0f, 1.0f);
}

float heard_level(float d) {
    if (d <= 8.0f) return 1.0f;
    const float x = std::clamp(1.0f - (d - 8.0f) / 82.0f, 0.0f, 1.0f);
    return std::isnan(x) ? 0.0f : std::pow(x, 1.5f);
}

}  // namespace client::audio::bumper
