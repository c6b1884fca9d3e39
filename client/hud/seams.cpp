#include "client/hud/seams.hpp"

#include "client/app/game.hpp"

namespace velarkin_client::hud {

void screenshot_hand_off(Game&) {}
void interval_screenshot(Game&) {}
// Until the HUD draws its loading screen, each update while loading counts as
// one frame shown with it, so that the load goes ahead after the frames the
// loading screen asks for.
void update_hud(Game& game) {
    if (game.state == GameState::Loading && game.loading_frames < 255) ++game.loading_frames;
}

}  // namespace velarkin_client::hud
