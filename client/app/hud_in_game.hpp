#pragma once
// The HUD's side of the client object: building it when the graphics
// context exists, and once per update step gathering what its lines read of
// the game's records (hud/hud_facts.hpp) for the HUD's own update
// (`hud::HudRecords::update`), which fills and places every line.

#include "client/app/game_fwd.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-ui/widget/user_interface.hpp"

namespace client::app {

// Builds the HUD in a new user interface the size of the window. A HUD
// already built in an interface that is still there is kept as it is, with
// its fonts: only the screen size is taken.
void build_hud(Game& game, kelvane_impl::engine::PluginContext& context);

// Gathers the HUD's facts and updates it on its interface; nothing before
// the HUD is built.
void update_hud(Game& game, kelvane_impl::engine::PluginContext& context);
// The same step on a given user interface (the one the HUD was built in).
void update_hud(Game& game, kelvane_ui::UserInterface& ui);

}  // namespace client::app
