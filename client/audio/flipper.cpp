#include "client/audio/flipper.hpp"

#include <algorithm>
#include <cmath>

namespace audio::flipper {

FlipperMix::FlipperMix(kelvane_core::sync::Receiver<Snap> receiver, float sample_rate)
    : receiver_(std::move(receiver)), rate_(sample_rate) {}

void FlipperMix::begin_block(const SoundTune& tune, float master) {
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
    if (voices_.empty()) return {};
    const auto& k = tune_;
    using piece::decay_over, piece::frames_of, piece::two_pi;
    const float attack = frames_of(k.flipper_attack_ms, rate_);
    const float lc = frames_of(k.flipper_clack_ms, rate_), lr = frames_of(k.flipper_ring_ms, rate_),
                lw = frames_of(k.flipper_thwack_ms, rate_);
    const float r =
        std::exp(-piece::two_pi / 2.0f * k.flipper_clack_hz / (std::max(k.flipper_clack_q, 0.3f) * rate_));
    const float a1 = 2.0f * r * std::cos(two_pi * k.flipper_clack_hz / rate_), a2 = -r * r;
    piece::Frame out;
    for (auto& v : voices_.all()) {
        float clack = 0;
        if (v.age < lc) {
            const float x = piece::voice_noise(v.seed) * (1.0f - r);
            const float y = x + a1 * v.ring_y1 + a2 * v.ring_y2;
            v.ring_y2 = v.ring_y1, v.ring_y1 = y;
            clack = y * decay_over(v.age, lc) * k.flipper_clack_level;
        }
        float ring = 0;
        if (v.age < lr) {
            const float t = v.age / lr;
            v.ring_phase = piece::fraction(v.ring_phase + k.flipper_ring_hz / rate_);
            v.upper_phase = piece::fraction(v.upper_phase + k.flipper_ring_hz * k.flipper_ring_ratio / rate_);
            ring = (std::sin(two_pi * v.ring_phase) * std::exp(-4.6f * t) +
                    std::sin(two_pi * v.upper_phase) * std::exp(-9.2f * t) * k.flipper_ring_upper) *
                   k.flipper_ring_level;
        }
        float thwack = 0;
        if (v.age < lw) {
            const float t = v.age / lw;
            v.thwack_phase = piece::fraction(v.thwack_phase + (1.0f - k.flipper_thwack_drop * t) *
                                                                  k.flipper_thwack_hz / rate_);
            thwack = std::sin(two_pi * v.thwack_phase) * decay_over(v.age, lw) * k.flipper_thwack_level;
        }
        const float value =
            std::tanh((clack + ring + thwack) * k.flipper_drive) * std::min(v.age / attack, 1.0f) * v.gain;
        out.left += value * v.left, out.right += value * v.right;
        v.age += 1.0f;
    }
    const float end = std::max({lc, lr, lw});
    voices_.remove_if([end](const SnapVoice& v) { return v.age >= end; });
    return {out.left * level_, out.right * level_};
}

std::pair<Link, FlipperMix> make_mix(float sample_rate) {
    auto [tx, rx] = kelvane_core::sync::unbounded_channel<Snap>();
    return {std::move(tx), FlipperMix(std::move(rx), sample_rate)};
}

}  // namespace audio::flipper
