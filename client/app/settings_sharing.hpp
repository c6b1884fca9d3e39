#pragma once
// What the settings save asks of the account and of the room, and the write
// of the tuning overrides before a relaunch.

#include <cstdint>
#include <string>

#include "client/app/game_fwd.hpp"

namespace client::app {

// The account layer's `Account::save_settings`: the settings' account
// document and the seconds of the save, sent when signed in.
void account_save_settings(Game& game, std::string document, std::uint64_t seconds);

// Writes the tuning overrides still waiting to be saved, before a relaunch
// ends the process.
void save_tuning(Game& game);

// The settings' car look to the room over the session's link, once per
// change (net/car_style_share.hpp).
void share_car_style(Game& game);

}  // namespace client::app
