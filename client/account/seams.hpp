#pragma once
// Stand-ins for the account, the records service and the self-updater until
// they land.

#include <filesystem>
#include <optional>
#include <string>

namespace velarkin_client {

class Game;

namespace account {

// The saved sign-in token from `account.json`; none yet.
std::optional<std::string> load_token(const std::filesystem::path& settings_folder);

struct Account {
    std::string site;     // without a trailing "/"
    std::string records;  // without a trailing "/"
    std::optional<std::string> token;
};

struct Updater {
    std::string site;
    bool checking = false;

    void start_check() { checking = true; }
};

void pump(Game& game);
// In the main menu: the backdrop's record ghost, and the board of times of
// the track the menu has selected.
void backdrop_ghost_and_board(Game& game);
void pump_updater(Game& game);

}  // namespace account
}  // namespace velarkin_client
