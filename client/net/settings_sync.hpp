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
#include "client/settings/saving.hpp"

namespace client::account {
struct Account;
}

namespace client::net {

class NetworkClient;
struct RoomRecords;

// The records a write of the settings reaches beyond the file: the account
// it is offered to, the room the car's look is shared with over `link`
// (none without a session's room link), and the settings' status line.
struct SettingsRecords {
    client::settings::SettingsSaving& saving;
    client::settings::GameSettings& settings;
    client::account::Account& account;
    RoomRecords& room;
    NetworkClient* link;
    common::OwnText& status_line;
};

// Writes the settings now (`SettingsSaving::save`), offers them to the
// account (sent when signed in) and shares the car's look with the room.
void save_settings(SettingsRecords records, double now);
// The same, when the settings are marked changed (the ways out of the
// program write what is still waiting).
void flush_settings(SettingsRecords records, double now);

// The account's settings were taken and the game follows them: they stand
// written, the car's look goes to the room, and an account copy without
// this look, or with an old one, is sent this one.
void settings_taken(SettingsRecords records, std::string_view document, double now);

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
void settings_saved(common::OwnText& status_line);
void settings_not_saved(common::OwnText& status_line, std::string_view why);

}  // namespace client::net
