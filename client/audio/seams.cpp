#include "client/audio/seams.hpp"

namespace velarkin_client::audio {

void mix_and_hand_off(Game&, float) {}
void greeting(Game&) {}
void announcer(Game&, float) {}

}  // namespace velarkin_client::audio
