#pragma once
// The account as the app sees it: what the main menu asks of the records
// service (the backdrop's record ghost, the selected track's board), and the
// self-updater's pump.

#include <filesystem>
#include <optional>
#include <string>

#include "client/account/account.hpp"
#include "client/account/token_file.hpp"
#include "client/account/updater/updater.hpp"
#include "client/app/game_fwd.hpp"

namespace client::app {

// In the main menu: the backdrop's record ghost, and the board of times of
// the track the menu has selected.
void backdrop_ghost_and_board(Game& game);
// The updater's messages into its status, the automatic install, and the
// relaunch once a new build is in place.
void pump_updater(Game& game);

}  // namespace client::app
