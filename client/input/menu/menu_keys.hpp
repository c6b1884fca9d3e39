#pragma once
// The main menu on the input's side: what it reads of the game, gathered
// afresh for every page and key from the records that keep it, and one key
// of the menu with its sound.
//
//   const MenuEnv env = menu::menu_env(menus, settings, inputs, play_seen(session), session_records,
//                                      account_records, facts);
//   carry_out(menu::on_key(menus, MenuKey::Down, env, sounds));

#include <optional>

#include "client/account/account_records.hpp"
#include "client/input/input_records.hpp"
#include "client/input/session_links.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/menu_records.hpp"
#include "client/session/session_records.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/prefs/pref_rows.hpp"

namespace client::input::menu {

// What the menu reads of the game's own state.
struct EnvFacts {
    bool in_main_menu = false;  // the menu is the game's state (not a track's play)
    // The pretty mode and camera shake in force: a command line may hold a
    // value over the stored one.
    bool pretty_mode = true;
    bool camera_shake = true;
    const settings::prefs::CardChoices* cards = nullptr;  // this machine's graphics cards
};

// The menu's view of the game, with the session as `session` sees it. It
// refers to the records it was gathered from, so it lives no longer than
// they do unchanged.
::client::menu::MenuEnv menu_env(const ::client::menu::MenuRecords& menus,
                                 const settings::GameSettings& settings, const InputRecords& inputs,
                                 const PlaySeen& session, const session::SessionRecords& session_records,
                                 const account::AccountRecords& account_records, const EnvFacts& facts);

}  // namespace client::input::menu
