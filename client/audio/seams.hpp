#pragma once
// The update step's sound duties as the app calls them, each handed to the
// audio folder's own code.

#include <filesystem>
#include <optional>

namespace velarkin_client {

class Game;

}  // namespace velarkin_client

namespace client::audio {

using velarkin_client::Game;

// The update step's sound duties: mix gains, the music pump and drive
// values, the ambience, the hand-off to the audio output, the client's own
// mixes; the menu greeting; the countdown voice, the announcer's cues and
// the voice queue with the client's own voice and ambience mixes.
void mix_and_hand_off(Game& game, float dt);
void greeting(Game& game);
void announce(Game& game, float dt);

}  // namespace client::audio
