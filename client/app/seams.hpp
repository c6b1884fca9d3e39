#pragma once
// Stand-ins for the update step's duties that later work on the client object
// fills: the display upkeep; what the settings save
// asks of the scenarios and the account; and the scenery
// table's horizon until the scenery tables land.

#include <cstdint>
#include <string>

namespace velarkin_client {

class Game;

namespace app {

// The account layer's `Account::save_settings`: the settings' account
// document and the seconds of the save, sent when signed in.
void account_save_settings(Game& game, std::string document, std::uint64_t seconds);

// Writes the tuning overrides still waiting to be saved, before a relaunch
// ends the process.
void save_tuning(Game& game);

// The far plane of the client's camera, m: the scenery table's HORIZON_VIEW.
float horizon_view();

}  // namespace app
}  // namespace velarkin_client
