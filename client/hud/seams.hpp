#pragma once
// What the client object asks of the HUD that is still a stand-in: the
// player's screenshots, read back from the renderer and handed to their
// saver. Building the HUD and its per-step update are in update.hpp.

#include "client/hud/update.hpp"

namespace velarkin_client {

class Game;

namespace hud {

// A player's screenshot read back from the renderer, handed to its saver.
void screenshot_hand_off(Game& game);
void interval_screenshot(Game& game);

}  // namespace hud
}  // namespace velarkin_client
