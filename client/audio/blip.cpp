#include "client/audio/blip.hpp"

#include <cmath>

namespace client::audio::blip {

BlipMix::BlipMix(kelvane_core::sync::Receiver<MenuSound> receiver, float sample_rate)
    : receiver_(std::move(receiver)), rate_(sample_rate) {}

void BlipMix::begin_block(const SoundTune& tune, float master) {
    tune_ = tune;
    level_ = master * tune.menu_level;
    const auto& k = tune_;
    while (auto sound = receiver_.try_recv()) {
        // A silent menu queues nothing: the keys are dropped here.
        if (!(level_ > 0)) continue;
        Blip b;
        switch (*sound) {
            case MenuSound::Move:
                b.hz = k.menu_move_hz, b.length = piece::frames_of(k.menu_move_ms, rate_),
                b.level = k.menu_move_level;
                break;
            case MenuSound::Select:
                b.hz = k.menu_select_hz, b.length = piece::frames_of(k.menu_select_ms, rate_);
                b.level = k.menu_select_level, b.fifth = k.menu_select_fifth;
                break;
            case MenuSound::Back:
                b.hz = k.menu_back_hz, b.length = piece::frames_of(k.menu_back_ms, rate_),
                b.level = k.menu_back_level;
                break;
        }
        b.env_step = piece::decay_step(b.length);
        voices_.push(b);
    }
}

float BlipMix::frame() {
    if (voices_.empty()) return 0.0f;
    const float attack = piece::frames_of(tune_.menu_attack_ms, rate_);
    float sum = 0;
    for (auto& b : voices_.all()) {
        const float t = b.age / b.length;
        const float env = b.env * piece::ramp(b.age, attack);
        b.env *= b.env_step;
        const float f = (1.0f - t * tune_.menu_pitch_drop) * b.hz;
        b.phase = piece::fraction(b.phase + f / rate_);
        b.fifth_phase = piece::fraction(b.fifth_phase + 1.5f * f / rate_);
        sum += (std::sin(piece::two_pi * b.phase) + b.fifth * std::sin(piece::two_pi * b.fifth_phase)) * env *
               b.level;
        b.age += 1.0f;
    }
    voices_.remove_if([](const Blip& b) { return b.age >= b.length; });
    return sum * level_;
}

std::pair<Link, BlipMix> make_mix(float sample_rate) {
    auto [tx, rx] = kelvane_core::sync::unbounded_channel<MenuSound>();
    return {std::move(tx), BlipMix(std::move(rx), sample_rate)};
}

}  // namespace client::audio::blip
