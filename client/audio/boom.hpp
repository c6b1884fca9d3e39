#pragma once
// Cannon booms and ball hits, played beside the car on the audio thread. The
// frame sync sends a `Sent` per cannon shot and per ball hit; the mix makes
// voices of them at the next block start.

#include <array>
#include <cstdint>
#include <span>
#include <utility>

#include "client/audio/piece_voice.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "kelvane-core/sync/channel.hpp"

namespace client::audio::boom {

struct CannonShot {
    float level = 0, pan = 0;
};
struct BallHit {
    float strength = 0, nearness = 0, pan = 0;
};
// Kind 0 a cannon shot, kind 1 a ball hit.
struct Sent {
    std::uint8_t kind = 0;
    CannonShot cannon{};
    BallHit ball{};
    static Sent shot(float level, float pan) { return Sent{0, {level, pan}, {}}; }
    static Sent hit(float strength, float nearness, float pan) {
        return Sent{1, {}, {strength, nearness, pan}};
    }
};

struct CannonVoice {
    float left = 0, right = 0, rumble_low = 0, rumble_band = 0, age = 0, gain = 0, thump_phase = 0,
          blast_low = 0;
    // The thump's and the blast's decays and the rumble's exp(−3t), 1 at the shot.
    float thump_env = 1, blast_env = 1, rumble_env = 1;
    std::uint32_t seed = 0;
};
struct BallVoice {
    float left = 0, right = 0, noise_low = 0, noise_lower = 0, age = 0, gain = 0, thump_phase = 0;
    float hit_env = 1, thump_env = 1;  // the two decays, 1 at the hit
    std::uint32_t seed = 0;
};

using Link = kelvane_core::sync::Sender<Sent>;

class BoomMix {
public:
    static constexpr std::uint32_t first_seed = 0x85EBCA6Bu;

    BoomMix(kelvane_core::sync::Receiver<Sent> receiver, float sample_rate);

    void begin_block(const SoundTune& tune, float master);
    piece::Frame frame();

    std::span<const CannonVoice> cannons() const { return cannons_.all(); }
    std::span<const BallVoice> balls() const { return balls_.all(); }
    // The cannon high-pass: per channel, two stages of (previous in, out).
    const std::array<float, 8>& high_pass() const { return hp_; }

private:
    // Lengths in frames and filter coefficients from the knobs, once a block.
    struct Shape {
        float lh = 1, lt_ball = 1, k1 = 0, k2 = 0, g1 = 0, hit_step = 1, ball_thump_step = 1, ball_end = 1;
        float attack = 1, lt = 1, lb = 1, lr = 1, lrise = 1, kb = 0, kr = 0, gb = 0, gr = 0;
        float thump_step = 1, blast_step = 1, rumble_step = 1, cannon_end = 1, hp_a = 0;
        float ball_thump_inc = 0;  // the ball thump's phase step
    };
    void shape_of(const SoundTune& tune);

    kelvane_core::sync::Receiver<Sent> receiver_;
    Shape shape_{};
    piece::VoiceList<CannonVoice, 4> cannons_;
    piece::VoiceList<BallVoice, 8> balls_;
    std::array<float, 8> hp_{};
    SoundTune tune_{};
    float rate_;
    float level_ = 0;
    std::uint32_t seed_state_ = first_seed;
};

std::pair<Link, BoomMix> make_mix(float sample_rate);

}  // namespace client::audio::boom
