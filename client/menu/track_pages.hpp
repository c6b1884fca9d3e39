#pragma once
// The pages of one campaign track: the Track screen (its facts, the player's
// best and the world record over the rows to drive it, race a ghost, watch
// the top drivers' and the medal runs, and, signed in, to vote on it) and the
// Ghosts screen that picks the ghost to race. Pure functions of the track,
// the menu's cursors and the snapshot; neither writes the menu.
//
//   Page page = track_page(menu, env, content::campaign::maps()[menu.selected_campaign()],
//   menu.tier_pick_for(env));

#include <cstdint>
#include <string>

#include "client/content/campaign.hpp"
#include "client/menu/look.hpp"
#include "client/menu/menu.hpp"

namespace client::menu {

// "World record" for place 1, else the place with its English ordinal
// suffix and " place": "2nd place", "11th place", "112th place".
common::OwnText place_text(std::uint32_t place);

// The Track screen; `tier` is the tier the difficulty row offers
// (`Menu::tier_pick_for`), read only when the player is signed in.
Page track_page(const Menu& menu, const MenuEnv& env, const content::CampaignMap& map, std::uint32_t tier);

// The Ghosts screen of the track.
Page ghosts_page(const Menu& menu, const MenuEnv& env, const content::CampaignMap& map);

}  // namespace client::menu
