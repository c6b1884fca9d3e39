#pragma once
// The driver's settings on this computer and on the account. At sign-in the
// account's copy arrives: the later time stamp wins (a tie goes to the
// account). The account's copy is merged into the local settings, keys that
// belong to this computer (window, frame cap, name, graphics card and tier)
// staying local; or the local settings are sent when they are newer. Saves
// that did or did not reach the account change the settings notice.

#include <cstdint>
#include <string>
#include <string_view>

#include "client/settings/game_settings.hpp"

namespace client::account {
struct Account;
}

namespace client::net {

// What the account's settings document asks of the game.
enum class AccountSettings : std::uint8_t {
    save_ours,   // the account holds none: this computer's are saved and sent
    ours_sent,   // this computer's are newer and went to the account
    not_merged,  // the document does not apply; nothing changed
    taken,       // merged into the settings and saved here: the game follows them
};

// The account's settings document and its `updated_at` (0: it holds none;
// below 0: older than any local copy), merged into `settings` or answered
// with this computer's own over `account`.
AccountSettings take_account_settings(client::settings::GameSettings& settings,
                                      client::account::Account& account, std::string_view document,
                                      std::int64_t updated_at);
// The account's copy holds the car look of `settings` exactly.
bool account_has_look(std::string_view document, const client::settings::GameSettings& settings);

// The settings notice after a save that did or did not reach the account.
void settings_saved(std::string& status_line);
void settings_not_saved(std::string& status_line, std::string_view why);

}  // namespace client::net
