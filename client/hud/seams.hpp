#pragma once
// Stand-ins for the HUD and screenshots until they land.

namespace velarkin_client {

class Game;

namespace hud {

struct Hud {};

// A player's screenshot read back from the renderer, handed to its saver.
void screenshot_hand_off(Game& game);
void interval_screenshot(Game& game);
void update_hud(Game& game);

}  // namespace hud
}  // namespace velarkin_client
