#pragma once
// Flipper snaps, played beside the car on the audio thread: a resonant clack,
// a short metallic ring and a falling thwack per flick the frame sync sees.

#include <cstdint>
#include <span>
#include <utility>

#include "client/audio/piece_voice.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "kelvane-core/sync/channel.hpp"

namespace client::audio::flipper {

struct Snap {
    float gain = 0, pan = 0;
};

struct SnapVoice {
    float left = 0, right = 0, ring_y1 = 0, ring_y2 = 0, age = 0, gain = 0, thwack_phase = 0, ring_phase = 0,
          upper_phase = 0;
    float clack_env = 1, ring_env = 1, thwack_env = 1;  // the three decays, 1 at the flick
    std::uint32_t seed = 0;
};

using Link = kelvane_core::sync::Sender<Snap>;

class FlipperMix {
public:
    static constexpr std::uint32_t first_seed = 0xC2B2AE35u;

    FlipperMix(kelvane_core::sync::Receiver<Snap> receiver, float sample_rate);

    void begin_block(const SoundTune& tune, float master);
    piece::Frame frame();

    std::span<const SnapVoice> voices() const { return voices_.all(); }

private:
    // Lengths in frames and the clack's resonator from the knobs, once a block.
    struct Shape {
        float attack = 1, lc = 1, lr = 1, lw = 1, end = 1, r = 0, a1 = 0, a2 = 0;
        float clack_step = 1, ring_step = 1, thwack_step = 1;
        float ring_inc = 0, upper_inc = 0;  // the ring's phase steps
    };
    void shape_of(const SoundTune& tune);

    kelvane_core::sync::Receiver<Snap> receiver_;
    Shape shape_{};
    piece::VoiceList<SnapVoice, 4> voices_;
    SoundTune tune_{};
    float rate_;
    float level_ = 0;
    std::uint32_t seed_state_ = first_seed;
};

std::pair<Link, FlipperMix> make_mix(float sample_rate);

}  // namespace client::audio::flipper
