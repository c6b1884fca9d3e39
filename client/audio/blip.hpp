#pragma once
// Menu blips: a short falling tone per menu key, played beside the car on the
// audio thread. The game sends a `MenuSound` per key; the mix makes voices of
// them at the next block start.

#include <cstdint>
#include <span>
#include <utility>

#include "client/audio/piece_voice.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "kelvane-core/sync/channel.hpp"

namespace client::audio::blip {

enum class MenuSound : std::uint8_t { Move = 0, Select = 1, Back = 2 };

struct Blip {
    float phase = 0, fifth_phase = 0, age = 0, length = 1, hz = 0, fifth = 0, level = 0;
    float env = 1, env_step = 1;  // its decay over its length, 1 at the key
};

using Link = kelvane_core::sync::Sender<MenuSound>;

class BlipMix {
public:
    static constexpr std::size_t voice_limit = 4;

    BlipMix(kelvane_core::sync::Receiver<MenuSound> receiver, float sample_rate);

    // Takes the knobs and the master gain, then every waiting key.
    void begin_block(const SoundTune& tune, float master);
    float frame();

    std::span<const Blip> voices() const { return voices_.all(); }
    float level() const { return level_; }

private:
    kelvane_core::sync::Receiver<MenuSound> receiver_;
    piece::VoiceList<Blip, voice_limit> voices_;
    SoundTune tune_{};
    float rate_;
    float level_ = 0;
};

std::pair<Link, BlipMix> make_mix(float sample_rate);

}  // namespace client::audio::blip
