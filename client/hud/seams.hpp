#pragma once
// What the client object asks of the HUD: building it when the graphics
// context exists, and the update step's HUD duties. Screenshots and most of
// the per-step update of the lines are still stand-ins: for now the update
// shows the race time while playing, the menu's text on its card in the
// menus, and the loading line while a track loads.

#include "client/hud/hud.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace velarkin_client {

class Game;

namespace hud {

using Hud = client::hud::Hud;

// Builds the HUD in a new user interface the size of the window, replacing
// (and removing) any earlier one.
void build_hud(Game& game, kelvane_impl::engine::PluginContext& context);

// A player's screenshot read back from the renderer, handed to its saver.
void screenshot_hand_off(Game& game);
void interval_screenshot(Game& game);
void update_hud(Game& game, kelvane_impl::engine::PluginContext& context);

}  // namespace hud
}  // namespace velarkin_client
