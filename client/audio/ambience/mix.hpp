#pragma once
// The ambience's two halves. `AmbienceMix` plays on the thread that makes the
// sound (the audio output's, or the game's own in a scenario without a
// device): the bed of the place, crossfaded over `sound.ambience_fade_s` when
// a new one arrives, the bed layers that come now and then with a random pan,
// the slow swell of each layer, up to eight source voices that follow their
// slot's cue (gain, pan and muffle glided), the stadium's closing-in of the
// nature layers and the duck under voice lines. `AmbienceLink` stays with the
// game: the selection builds layers and voices there and hands them over.
//
//   auto [link, mix] = AmbienceMix::make(48000.0f);
//   link.send(Beds{std::move(layers)});                // game thread, never waits
//   mix.begin_block(cues, tune, gain, stadium);        // audio thread, per block
//   mix.duck = voice_line ? 1.0f : 0.0f;
//   Frame f = mix.frame();                             // per frame
//   link.release_spent();                              // game thread, per update
//
// What the mix lets go of (a bed faded out, a voice replaced) goes back to the
// link and is freed on the game's thread: the audio thread frees no layer,
// voice or recording.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "client/audio/ambience/voices.hpp"
#include "client/audio/params.hpp"
#include "client/audio/tune/sound_tune.hpp"
#include "kelvane-core/sync/channel.hpp"

namespace client::audio::ambience {

using client::audio::SoundTune;
using client::audio::SourceCue;

// The sound of one layer or voice.
struct Recorded {
    StereoBand band;
    ClipPlayer player;
};
struct Pair {
    std::unique_ptr<Gen> first, second;
};
struct Mono {
    std::unique_ptr<Gen> gen;
};
struct Body {
    std::variant<Recorded, Pair, Mono> sound;

    bool sounds() const;
    void start();
    // One stereo frame at a stereo width of 0..1.
    Frame frame(float width);
};

// One bed layer.
struct Layer {
    Body body;
    std::uint64_t row = 0;  // its bed row, and its level knob
    voices::Stream rng;
    float calibration = 1;
    float width = 0;
    float wait = 0;  // s to the next event of a now-and-then layer
    float pan = 0;
    float knob_gain = 1;
    bool sway_on = false;
    float sway_value = 0, sway_target = 0, sway_timer = 0, sway_period = 0, sway_coef = 0, sway_db = 0;
    std::optional<tables::Every> every;
    bool nature = false;
};

// One source voice.
struct EmitterVoice {
    Body body;
    std::uint64_t row = 0;  // its source row, and its level knob
    voices::Stream rng;
    std::uint32_t id = 0;
    float calibration = 1;
    float wait = 0;
    std::uint32_t count = 0;
    float gain = 0, pan = 0;
    float smoothed = 0;
    float muffle_coef = 1;
    float knob_gain = 1;
    std::optional<tables::Every> every;
    tables::Trigger trigger = tables::Trigger::passing;
};

// The messages of the link: a place's complete bed, or one slot's voice
// (none silences the slot).
struct Beds {
    std::vector<Layer> layers;
};
struct Voice {
    std::size_t slot = 0;
    std::optional<EmitterVoice> voice;
};
using Handover = std::variant<Beds, Voice>;

namespace mix_parts {
// What the mix let go of, waiting to be freed on the game's thread.
struct Spent {
    std::vector<Layer> layers;
    std::optional<EmitterVoice> voice;
};
// A ring the mix fills and the game empties, allocated once.
struct Shared {
    explicit Shared(std::uint32_t rate) : rate(rate) {}
    const std::uint32_t rate;
    std::array<Spent, 64> spent{};
    std::atomic<std::size_t> filled{0};  // written by the mix
    std::atomic<std::size_t> freed{0};   // written by the game
};
}  // namespace mix_parts

class AmbienceLink {
public:
    // Queues a message; never waits. A message to a mix that is gone is
    // dropped.
    void send(Handover message) const;
    // The mix's rate in Hz: layers and voices are built at it.
    std::uint32_t rate() const { return shared_->rate; }
    // Frees what the mix let go of (the game's thread only).
    void release_spent() const;

private:
    friend class AmbienceMix;
    AmbienceLink(kelvane_core::sync::Sender<Handover> sender, std::shared_ptr<mix_parts::Shared> shared);
    kelvane_core::sync::Sender<Handover> sender_;
    std::shared_ptr<mix_parts::Shared> shared_;
};

class AmbienceMix {
public:
    static std::pair<AmbienceLink, AmbienceMix> make(float rate);

    AmbienceMix(AmbienceMix&&) noexcept = default;
    AmbienceMix& operator=(AmbienceMix&&) noexcept = default;
    ~AmbienceMix() = default;

    // Before each block: the slots' cues, the knobs, the ambience volume and
    // how far the listener is inside a stadium (0..1).
    void begin_block(const std::array<SourceCue, 8>& cues, const SoundTune& tune, float gain, float stadium);
    Frame frame();

    // Set by the caller before each frame: 1 while a voice line sounds.
    float duck = 0;

    float rate() const { return rate_; }
    // Read by tests and the scenario's notes.
    std::size_t beds() const { return beds_.size(); }
    std::size_t fading() const { return fading_.size(); }
    float crossfade() const { return crossfade_; }
    float level() const { return level_; }
    float duck_env() const { return duck_env_; }
    float stadium() const { return stadium_; }
    const std::optional<EmitterVoice>& voice(std::size_t slot) const { return voices_[slot]; }

private:
    AmbienceMix(kelvane_core::sync::Receiver<Handover> receiver, std::shared_ptr<mix_parts::Shared> shared,
                float rate);
    void let_go(std::vector<Layer>&& layers);
    void let_go(std::optional<EmitterVoice>&& voice);
    Frame layer_frame(Layer& layer);

    kelvane_core::sync::Receiver<Handover> receiver_;
    std::shared_ptr<mix_parts::Shared> shared_;
    std::vector<Layer> beds_, fading_;
    std::array<std::optional<EmitterVoice>, 8> voices_{};
    std::array<SourceCue, 8> cues_{};
    voices::Stage stadium_left_, stadium_right_;
    SoundTune tune_{};
    float rate_;
    float crossfade_ = 1;
    float level_ = 0, level_target_ = 0, level_coef_ = 0;
    float duck_env_ = 0;
    float stadium_ = 0, stadium_target_ = 0;
    // The block's constants of the per-frame glides.
    float fade_step_ = 0, attack_coef_ = 0, release_coef_ = 0, stadium_coef_ = 0, voice_glide_ = 0;
    float duck_gain_db_ = 0;
};

// dB to a linear gain.
float gain_of_db(float db);

}  // namespace client::audio::ambience
