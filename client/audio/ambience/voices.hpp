#pragma once
// The ambience's sound makers. `generator` builds the synthesized voice of a
// table row (one of the 33 kinds) behind `Gen`; a continuous kind asked to
// play events is wrapped so that each `start` swells it in and out over the
// row's length. `ClipPlayer` plays a recording as an endless chain of pieces
// from random places, crossfaded (or one piece per event). `calibrate` and
// `clip_gain` give the gain that brings a row to its `level_db`.
//
// Generators and players are owned by one voice and used by one thread: they
// allocate nothing per sample. The same kind, parameters, seed and rate give
// the same samples.
//
//   auto gen = generator(Synth::rain, row.voice, seed, false, 48000.0f);
//   float x = gen->sample() * calibrate(Synth::rain, row.voice, false, 48000.0f);

#include <cstdint>
#include <memory>

#include "client/audio/ambience/clip.hpp"
#include "client/audio/ambience/tables/tables.hpp"
#include "client/audio/ambience/voices/blocks.hpp"

namespace client::audio::ambience {

using tables::Synth;
using tables::VoiceParams;

class Gen {
public:
    virtual ~Gen() = default;
    // One mono sample.
    virtual float sample() = 0;
    // Begins one event (event kinds and wrapped continuous kinds).
    virtual void start() {}
    // True while the voice still makes sound.
    virtual bool sounding() const { return true; }
    // A rhythmic voice begins its next beat at the very next sample.
    virtual void prime() {}
};

std::unique_ptr<Gen> generator(Synth kind, const VoiceParams& voice, std::uint64_t seed, bool events,
                               float rate);

// The linear gain that brings the row's voice to its `level_db`.
float calibrate(Synth kind, const VoiceParams& voice, bool events, float rate);

// Four optional stages: left high-pass, left low-pass, right high-pass,
// right low-pass, each present when its edge is above 0.
struct StereoBand {
    voices::Band left, right;

    static StereoBand of(float low_hz, float high_hz, float rate);
    Frame run(Frame x) { return {left.run(x.left), right.run(x.right)}; }
};

// Plays a shared clip in pieces with two heads that crossfade.
struct ClipPlayer {
    struct Head {
        double position = 0;  // frames
        double left = 0;      // frames left in the piece
        double span = 0;      // frames of the piece
        bool playing = false;
    };
    double step = 1;   // clip rate / mix rate
    double piece = 0;  // frames per piece
    double fade = 0;   // crossfade in frames
    voices::Stream rng;
    std::shared_ptr<const Clip> clip;
    Head first, second;
    bool events = false;  // a piece is not followed by another

    // A player of the row's pieces of `clip` at the mix's rate, both heads
    // at rest: the piece is the row's length (at most the clip), the fade
    // `fade_secs` (at most a third of a piece).
    static ClipPlayer of(const std::shared_ptr<const Clip>& clip, const VoiceParams& voice, float rate,
                         float fade_secs);
    Frame sample();
    // A new piece from a random place on the first head (an event's start).
    void start_piece();
    bool sounding() const { return first.playing || second.playing; }
};

// The linear gain that brings a recorded row to its `level_db`;
// `fade_secs` is the pieces' crossfade.
float clip_gain(const std::shared_ptr<const Clip>& clip, const VoiceParams& voice, float rate,
                float fade_secs);

namespace voices {
// Each family's kinds, built after the common set-up (nothing for a kind of
// another family).
std::unique_ptr<Gen> noise_voice(Synth kind, Setup& setup);
std::unique_ptr<Gen> tonal_voice(Synth kind, Setup& setup);
std::unique_ptr<Gen> event_voice(Synth kind, Setup& setup);
// The centre of the wind's band-pass at a gust of 0..1, before the clamp to
// the rate, Hz.
float wind_centre_hz(const VoiceParams& voice, float gust);
}  // namespace voices

}  // namespace client::audio::ambience
