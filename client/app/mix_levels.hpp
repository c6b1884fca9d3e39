#pragma once
// The levels of the three sound mixes (music, announcer, ambience) worked
// out once per update step from the player's volumes, and handed to
// whoever runs the mixes: the audio output's thread through the shared
// parameter record, or the game itself for the mixes it holds (a scripted
// run without a device), which then run dt × 48000 frames a step.
//
//   client::app::mix_and_hand_off(game, dt);        // first of the sound duties

#include <cstdint>
#include <optional>

#include "client/app/game_fwd.hpp"
#include "client/audio/params.hpp"

namespace client::app {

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
GainFacts gain_facts(const Game& game);

// What goes into the shared record each step.
struct HandOff {
    MixGains gains;
    float ambience_level = 0.0f;  // the ambience gain, lowered away from a race
    float stadium_nearness = 0.0f;
    bool car_silent = true;
    bool loading = false;  // the car sound of the last track is cleared first
};
HandOff hand_off_of(const Game& game, const MixGains& gains);
void write_hand_off(client::audio::AudioParams& params, const HandOff& hand_off);

// Once per update step, before the music pump and the announcer (which work
// out the same gains for their own mixes): with an audio output, the
// hand-off of this step's levels.
void mix_and_hand_off(Game& game, float dt);

}  // namespace client::app
