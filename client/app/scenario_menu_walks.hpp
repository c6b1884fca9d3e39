#pragma once
// The menu walks of the scripted scenarios: the campaign start, the pause
// menu walk that sets Race against, and the room-menus walk that pauses in a
// room, leaves it, drives a track alone and comes back in. Each presses keys
// the menu's own navigation computes, through the same path the keyboard
// takes; without a running scenario each returns at once.

#include <string>
#include <vector>

#include "client/app/game_fwd.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace client::app::scenario_hooks {

// The rows of the root menu, which the menu is brought back to first
// (its root cursor stays where it was).
std::vector<std::string> menu_root_shown(Game& game, kelvane_impl::engine::PluginContext& context);

// The main menu's scripted walks, in the order the update runs them; true
// when the update is to draw nothing more for the scenario this step.
bool campaign_start_walk(Game& game, kelvane_impl::engine::PluginContext& context);
void race_against_walk(Game& game, kelvane_impl::engine::PluginContext& context);
void room_menus_walk(Game& game, kelvane_impl::engine::PluginContext& context);

// In play: the room-menus walk's pause of the race, and the finish menu a
// finish in the room would show, recorded once.
void room_menus_pause(Game& game);

}  // namespace client::app::scenario_hooks
