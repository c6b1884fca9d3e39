#pragma once
// The HUD's side of the client object: building it when the graphics
// context exists, and once per update step filling and placing every line
// for the app state: the loading text, the main menu's page, and while
// playing the timer, speed, gear and tachometer, the surface line,
// checkpoints, splits and the countdown banner. The HUD itself
// (client/hud/) only draws what it is handed.

#include "client/app/game_fwd.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace client::app {

// Builds the HUD in a new user interface the size of the window. A HUD
// already built in an interface that is still there is kept as it is, with
// its fonts: only the screen size is taken.
void build_hud(Game& game, kelvane_impl::engine::PluginContext& context);

// Fills and places the lines for this step; nothing before the HUD is built.
void update_hud(Game& game, kelvane_impl::engine::PluginContext& context);
// The same step on a given user interface (the one the HUD was built in).
void update_hud(Game& game, kelvane_ui::UserInterface& ui);

}  // namespace client::app
