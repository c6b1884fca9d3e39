#include "client/audio/seams.hpp"

#include "client/audio/voice/game_voice.hpp"

namespace velarkin_client::audio {

void mix_and_hand_off(Game&, float) {}
void greeting(Game&) {}
// The held room lines and the countdown's numbers are still to come; the
// voice gain, the greeting, the HUD's words and the own mix are here.
void announcer(Game& game, float dt) {
    client::audio::voice::step(game, dt);
}

}  // namespace velarkin_client::audio
