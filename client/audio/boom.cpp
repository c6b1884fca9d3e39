#include "client/audio/boom.hpp"

#include <algorithm>
#include <cmath>

namespace client::audio::boom {

namespace boom_detail {
constexpr float root3 = 1.7320508f;
}

BoomMix::BoomMix(kelvane_core::sync::Receiver<Sent> receiver, float sample_rate)
    : receiver_(std::move(receiver)), rate_(sample_rate) {
    shape_of(tune_);
}

void BoomMix::shape_of(const SoundTune& k) {
    using piece::decay_step, piece::frames_of, piece::low_pass_k, piece::low_pass_norm;
    Shape& s = shape_;
    s.lh = frames_of(k.ball_hit_ms, rate_), s.lt_ball = frames_of(k.ball_hit_thump_ms, rate_);
    s.k1 = low_pass_k(k.ball_hit_hz, rate_), s.k2 = low_pass_k(k.ball_hit_hz / 4.0f, rate_);
    s.g1 = low_pass_norm(s.k1);
    s.hit_step = decay_step(s.lh), s.ball_thump_step = decay_step(s.lt_ball);
    s.ball_end = std::max(s.lh, s.lt_ball);
    s.ball_thump_inc = k.ball_hit_thump_hz / rate_;
    s.attack = frames_of(k.cannon_attack_ms, rate_);
    s.lt = frames_of(k.cannon_thump_ms, rate_), s.lb = frames_of(k.cannon_blast_ms, rate_);
    s.lr = frames_of(k.cannon_rumble_ms, rate_), s.lrise = frames_of(k.cannon_rumble_rise_ms, rate_);
    s.kb = low_pass_k(k.cannon_blast_hz, rate_), s.kr = low_pass_k(k.cannon_rumble_hz, rate_);
    s.gb = low_pass_norm(s.kb), s.gr = low_pass_norm(s.kr);
    s.thump_step = decay_step(s.lt), s.blast_step = decay_step(s.lb), s.rumble_step = decay_step(s.lr, 3.0f);
    s.cannon_end = std::max({s.lt, s.lb, s.lr});
    s.hp_a = 1.0f / (1.0f + piece::two_pi * std::max(k.cannon_high_pass_hz, 1.0f) / rate_);
}

void BoomMix::begin_block(const SoundTune& tune, float master) {
    if (tune != tune_) shape_of(tune);
    tune_ = tune;
    level_ = master * tune.cannon_level;
    while (auto sent = receiver_.try_recv()) {
        if (!(level_ > 0)) continue;
        if (sent->kind == 0) {
            const auto& c = sent->cannon;
            if (!(c.level > 0)) continue;
            const auto pan = piece::pan_gains(c.pan);
            CannonVoice v;
            v.left = pan.left, v.right = pan.right;
            v.gain = std::min(c.level, 1.0f);
            v.seed = piece::next_seed(seed_state_);
            cannons_.push(v);
        } else {
            const auto& b = sent->ball;
            const float heard = b.strength * b.nearness;
            if (!(heard > 0)) continue;
            const auto pan = piece::pan_gains(b.pan);
            BallVoice v;
            v.left = pan.left, v.right = pan.right;
            // Divided by the cannon level so that a hit ends at master times
            // its own level once the mix level is applied.
            v.gain = std::min(heard, 1.0f) * tune_.ball_hit_level / std::max(tune_.cannon_level, 0.001f);
            v.seed = piece::next_seed(seed_state_);
            balls_.push(v);
        }
    }
}

piece::Frame BoomMix::frame() {
    if (cannons_.empty() && balls_.empty()) return {};
    const auto& k = tune_;
    const Shape& s = shape_;
    using piece::two_pi;

    piece::Frame balls;
    if (!balls_.empty()) {
        for (auto& v : balls_.all()) {
            const float w = piece::voice_noise(v.seed) * boom_detail::root3;
            v.noise_low += (w - v.noise_low) * s.k1;
            v.noise_lower += (v.noise_low - v.noise_lower) * s.k2;
            const float hit = v.age < s.lh ? (v.noise_low - v.noise_lower) * s.g1 * v.hit_env : 0.0f;
            float thump = 0;
            if (v.age < s.lt_ball) {
                v.thump_phase = piece::fraction(v.thump_phase + s.ball_thump_inc);
                thump = std::sin(two_pi * v.thump_phase) * v.thump_env * k.ball_hit_thump_level;
            }
            const float value = piece::quick_tanh((hit + thump) * k.cannon_drive) * v.gain;
            balls.left += value * v.left, balls.right += value * v.right;
            v.age += 1.0f;
            v.hit_env *= s.hit_step, v.thump_env *= s.ball_thump_step;
        }
        balls_.remove_if([end = s.ball_end](const BallVoice& v) { return v.age >= end; });
    }

    piece::Frame cannons;
    if (!cannons_.empty()) {
        for (auto& v : cannons_.all()) {
            float thump = 0;
            if (v.age < s.lt) {
                const float t = v.age / s.lt;
                v.thump_phase = piece::fraction(v.thump_phase +
                                                (1.0f - k.cannon_thump_drop * t) * k.cannon_thump_hz / rate_);
                thump = std::sin(two_pi * v.thump_phase) * v.thump_env * k.cannon_thump_level;
            }
            const float w = piece::voice_noise(v.seed) * boom_detail::root3;
            v.blast_low += (w - v.blast_low) * s.kb;
            const float blast = v.age < s.lb ? v.blast_low * s.gb * v.blast_env * k.cannon_blast_level : 0.0f;
            v.rumble_low += (w - v.rumble_low) * s.kr;
            v.rumble_band += (v.rumble_low - v.rumble_band) * s.kr;
            float rumble = 0;
            if (v.age < s.lr) {
                const float t = v.age / s.lr;
                rumble = v.rumble_band * s.gr * 1.4142135f * piece::ramp(v.age, s.lrise) * v.rumble_env *
                         (1.0f - t) * k.cannon_rumble_level;
            }
            const float value = piece::quick_tanh((thump + blast + rumble) * k.cannon_drive) *
                                piece::ramp(v.age, s.attack) * v.gain;
            cannons.left += value * v.left, cannons.right += value * v.right;
            v.age += 1.0f;
            v.thump_env *= s.thump_step, v.blast_env *= s.blast_step, v.rumble_env *= s.rumble_step;
        }
        cannons_.remove_if([end = s.cannon_end](const CannonVoice& v) { return v.age >= end; });
    }

    // Two first-order high-pass stages per channel over the cannon sum.
    const auto high_pass = [&](float x, std::size_t at) {
        for (std::size_t stage = 0; stage < 2; ++stage) {
            float& x_prev = hp_[at + 2 * stage];
            float& y = hp_[at + 2 * stage + 1];
            y = s.hp_a * (y + x - x_prev);
            x_prev = x;
            x = y;
        }
        return x;
    };
    const float left = high_pass(cannons.left, 0), right = high_pass(cannons.right, 4);
    // A new shot after the last one has ended starts from a cleared filter.
    if (cannons_.empty()) hp_.fill(0.0f);
    return {(left + balls.left) * level_, (right + balls.right) * level_};
}

std::pair<Link, BoomMix> make_mix(float sample_rate) {
    auto [tx, rx] = kelvane_core::sync::unbounded_channel<Sent>();
    return {std::move(tx), BoomMix(std::move(rx), sample_rate)};
}

}  // namespace client::audio::boom
