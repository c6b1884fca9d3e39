#pragma once
// Bumper pops: a falling thock, a resonant click and a delayed bell ding per
// hit on a round pinball bumper. `BumperLink` takes pops on the game's side;
// `BumperMix` makes voices of them on the audio thread.

#include <cstdint>
#include <span>
#include <utility>

#include "client/audio/piece_voice.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "kelvane-core/sync/channel.hpp"

namespace client::audio::bumper {

struct Pop {
    float strength = 0;  // how hard, 0..1
    float level = 0;     // how loud where the listener is, 0..1
    float pan = 0;       // −1 left .. 1 right
};

struct PopVoice {
    float thock_phase = 0, ding_phase = 0, fifth_phase = 0, shine_phase = 0;
    float left = 0, right = 0;
    float y1 = 0, y2 = 0;
    float age = 0, gain = 0, thock_length = 1;
    // The thock's and the click's decays, 1 at the hit, and the ding's from
    // when it starts to ring; the thock's own factor follows its length.
    float thock_env = 1, thock_step = 1, click_env = 1, ding_env = 1;
    bool ringing = false;
    std::uint32_t noise = 0;
};

class BumperLink {
public:
    explicit BumperLink(kelvane_core::sync::Sender<Pop> sender) : sender_(std::move(sender)) {}
    // Never waits; the pop is lost when the mix is gone.
    void play(const Pop& pop) const { (void)sender_.send(pop); }

private:
    kelvane_core::sync::Sender<Pop> sender_;
};

class BumperMix {
public:
    static constexpr std::size_t voice_limit = 6;
    static constexpr std::uint32_t first_seed = 0x27D4EB2Fu;

    BumperMix(kelvane_core::sync::Receiver<Pop> receiver, float sample_rate, std::uint32_t seed = first_seed);

    // `gain` is the output's bumper gain (the master).
    void begin_block(const SoundTune& tune, float gain);
    piece::Frame frame();

    std::span<const PopVoice> voices() const { return voices_.all(); }

private:
    // Lengths in frames and the click's resonator from the knobs, once a block.
    struct Shape {
        float attack = 1, click_len = 1, delay = 0, ding_len = 1, end = 1, r = 0, c = 0, click_step = 1,
              ding_step = 1;
        float ding_inc = 0, fifth_inc = 0, shine_inc = 0;  // the ding's phase steps
    };
    void shape_of(const SoundTune& tune);

    kelvane_core::sync::Receiver<Pop> receiver_;
    Shape shape_{};
    piece::VoiceList<PopVoice, voice_limit> voices_;
    SoundTune tune_{};
    float rate_;
    float gain_ = 0;
    std::uint32_t seed_;
};

std::pair<BumperLink, BumperMix> make_mix(float sample_rate, std::uint32_t seed = BumperMix::first_seed);

// The caller's rules: the hit's strength from its impact speed, its level
// from the listener's distance.
float pop_strength(float impact_speed, const SoundTune& tune);
float heard_level(float distance_m);

}  // namespace client::audio::bumper
