#pragma once
// The account as the app sees it, and stand-ins for what other work will
// own: the game's handling of account events (until it lands the pump's
// events are dropped), the main menu's backdrop ghost and board, and the
// self-updater.

#include <filesystem>
#include <optional>
#include <string>

#include "client/account/account.hpp"
#include "client/account/token_file.hpp"

namespace velarkin_client {

class Game;

namespace account {

using ::client::account::Account;
using ::client::account::load_token;

struct Updater {
    std::string site;
    bool checking = false;

    void start_check() { checking = true; }
};

// Steps the account with the game's running time.
void pump(Game& game);
// In the main menu: the backdrop's record ghost, and the board of times of
// the track the menu has selected.
void backdrop_ghost_and_board(Game& game);
void pump_updater(Game& game);

}  // namespace account
}  // namespace velarkin_client
