#pragma once
// The self-updater's new build in place: the game writes what it holds and
// starts it, and this one ends.
//
//   if (auto root = game.account_records.pump_updater(app::idle_in_menu(game.state, backdrop)))
//       app::relaunch_into(game, *root);

#include <filesystem>
#include <optional>

#include "client/account/account_records.hpp"
#include "client/app/start/config.hpp"
#include "client/app/update_values.hpp"
#include "client/audio/game_audio.hpp"
#include "client/menu/menu_records.hpp"
#include "client/net/room_link.hpp"
#include "client/session/backdrop_side.hpp"
#include "client/session/of_session.hpp"
#include "client/session/session.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/saving.hpp"
#include "client/settings/tune_panel/tuning_records.hpp"

namespace client::app {

enum class GameState : std::uint8_t;
struct GameHooks;

// The main menu with no run of the player's own: no session (no `backdrop`),
// or only the backdrop.
bool idle_in_menu(GameState state, const client::session::BackdropSide* backdrop);

// The settings and the tuning overrides still waiting are written, then the
// build in `root` starts and this process ends; when it cannot start, the
// update has failed with the reason.
void relaunch_into(const std::filesystem::path& root, client::settings::SettingsSaving& saving,
                   client::settings::GameSettings& settings, client::account::AccountRecords& account_records,
                   client::net::RoomLink& room_link, client::session::RoomSide* room,
                   client::menu::MenuRecords& menus, double now,
                   client::settings::tune_panel::TuningRecords& tuning, client::audio::GameAudio& sound,
                   const GameHooks& hooks);

// The update step's updater row: the self-updater's step, idle in the menu,
// and the relaunch into the build it installed.
void check_updater(
    client::account::AccountRecords& account_records, GameState state,
    client::session::OfSession<client::session::BackdropSide, client::session::RoomSide> session,
    client::settings::SettingsSaving& saving, client::settings::GameSettings& settings,
    client::net::RoomLink& room_link, client::menu::MenuRecords& menus, Now now,
    client::settings::tune_panel::TuningRecords& tuning, client::audio::GameAudio& sound,
    const GameHooks& hooks);

}  // namespace client::app
