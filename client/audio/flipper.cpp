#include "client/audio/flipper.hpp"

#include <algorithm>
#include <cmath>

namespace client::audio::flipper {

FlipperMix::FlipperMix(kelvane_core::sync::Receiver<Snap> receiver, float sample_rate)
    : receiver_(std::move(receiver)), rate_(sample_rate) {
    shape_of(tune_);
}

void FlipperMix::shape_of(const SoundTune& k) {
    using piece::decay_step, piece::frames_of, piece::two_pi;
    Shape& s = shape_;
    s.attack = frames_of(k.flipper_attack_ms, rate_);
    s.lc = frames_of(k.flipper_clack_ms, rate_), s.lr = frames_of(k.flipper_ring_ms, rate_);
    s.lw = frames_of(k.flipper_thwack_ms, rate_);
    s.end = std::max({s.lc, s.lr, s.lw});
    s.r = std::exp(-two_pi / 2.0f * k.flipper_clack_hz / (std::max(k.flipper_clack_q, 0.3f) * rate_));
    s.a1 = 2.0f * s.r * std::cos(two_pi * k.flipper_clack_hz / rate_), s.a2 = -s.r * s.r;
    s.ring_inc = k.flipper_ring_hz / rate_, s.upper_inc = k.flipper_ring_hz * k.flipper_ring_ratio / rate_;
    s.clack_step = decay_step(s.lc), s.ring_step = decay_step(s.lr), s.thwack_step = decay_step(s.lw);
}

void FlipperMix::begin_block(const SoundTune& tune, float master) {
    if (tune != tune_) shape_of(tune);
    tune_ = tune;
    level_ = master * tune.flipper_level;
    while (auto snap = receiver_.try_recv()) {
        if (!(snap->gain > 0) || !(level_ > 0)) continue;
        const auto pan = piece::pan_gains(snap->pan);
        SnapVoice v;
        v.left = pan.left, v.right = pan.right;
        v.gain = std::min(snap->gain, 1.0f);
        v.seed = piece::next_seed(seed_state_);
        voices_.push(v);
    }
}

piece::Frame FlipperMix::frame() {
    const auto& k = tune_;
    const Shape& s = shape_;
    using piece::two_pi;
    const auto sample = [&](SnapVoice& v) {
        float clack = 0;
        if (v.age < s.lc) {
            const float x = piece::voice_noise(v.seed) * (1.0f - s.r);
            const float y = x + s.a1 * v.ring_y1 + s.a2 * v.ring_y2;
            v.ring_y2 = v.ring_y1, v.ring_y1 = y;
            clack = y * v.clack_env * k.flipper_clack_level;
        }
        float ring = 0;
        if (v.age < s.lr) {
            v.ring_phase = piece::fraction(v.ring_phase + s.ring_inc);
            v.upper_phase = piece::fraction(v.upper_phase + s.upper_inc);
            // The upper partial decays twice as fast: exp(−9.2t) is the square of exp(−4.6t).
            ring = (std::sin(two_pi * v.ring_phase) * v.ring_env +
                    std::sin(two_pi * v.upper_phase) * (v.ring_env * v.ring_env) * k.flipper_ring_upper) *
                   k.flipper_ring_level;
        }
        float thwack = 0;
        if (v.age < s.lw) {
            const float t = v.age / s.lw;
            v.thwack_phase = piece::fraction(v.thwack_phase + (1.0f - k.flipper_thwack_drop * t) *
                                                                  k.flipper_thwack_hz / rate_);
            thwack = std::sin(two_pi * v.thwack_phase) * v.thwack_env * k.flipper_thwack_level;
        }
        const float value = piece::quick_tanh((clack + ring + thwack) * k.flipper_drive) *
                            piece::ramp(v.age, s.attack) * v.gain;
        v.clack_env *= s.clack_step, v.ring_env *= s.ring_step, v.thwack_env *= s.thwack_step;
        return value;
    };
    return piece::mix_frame(voices_, level_, sample,
                            [end = s.end](const SnapVoice& v) { return v.age >= end; });
}

std::pair<Link, FlipperMix> make_mix(float sample_rate) {
    auto [tx, rx] = kelvane_core::sync::unbounded_channel<Snap>();
    return {std::move(tx), FlipperMix(std::move(rx), sample_rate)};
}

}  // namespace client::audio::flipper
