#pragma once
// The levels of the three sound mixes (music, announcer, ambience) worked
// out once per update step from the player's volumes, and what the step
// hands to whoever runs the mixes: the audio output's thread through the
// shared parameter record, or the game itself for the mixes it holds (a
// scripted run without a device), which then run dt × 48000 frames a step.
//
//   const MixGains gains = mix_gains(facts);
//   write_hand_off(shared.params, hand_off);   // under the record's lock

#include <array>
#include <cstdint>
#include <optional>

#include "client/audio/params.hpp"

namespace client::audio {

// What the gains depend on.
struct GainFacts {
    float master_volume = 1.0f;
    float music_volume = 1.0f;
    float voice_volume = 1.0f;
    float ambience_volume = 1.0f;
    bool mute_in_background = true;
    bool focused = true;
    bool scenario = false;           // a scripted run hears everything
    bool background_window = false;  // --background-window: meant to run unseen
};

struct MixGains {
    float music = 0.0f;
    float voice = 0.0f;
    float ambience = 0.0f;
};

// A window in the background is silent when the player asked for that,
// except for a scripted run and a window meant to run in the background.
MixGains mix_gains(const GainFacts& facts);

// What goes into the shared record each step.
struct HandOff {
    MixGains gains;
    float ambience_level = 0.0f;  // the ambience gain, lowered away from a race
    float stadium_nearness = 0.0f;
    bool car_silent = true;
    bool loading = false;                 // the car sound of the last track is cleared first
    MusicReaction music_shape;            // the drive's shape of the music
    std::array<SourceCue, 8> ambience{};  // the sources heard around the camera
};
// The levels and the car's silence; with `loading`, the last track's car
// sound cleared first.
void write_hand_off(AudioParams& params, const HandOff& hand_off);

}  // namespace client::audio
