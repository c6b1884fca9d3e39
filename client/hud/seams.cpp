#include "client/hud/seams.hpp"

namespace velarkin_client::hud {

void screenshot_hand_off(Game&) {}
void interval_screenshot(Game&) {}

}  // namespace velarkin_client::hud
