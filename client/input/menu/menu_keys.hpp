#pragma once
// The main menu on the input's side: what it reads of the game, gathered
// afresh for every page and key from the records that keep it, and one key
// of the menu with its sound.
//
//   const MenuEnv env = menu::menu_env(menus, settings, inputs, session::view_of(session), session_records,
//                                      account_records, room_link, facts);
//   carry_out(menu::on_key(menus, MenuKey::Down, env, sounds));

#include <cstdint>
#include <optional>

#include "client/account/account_records.hpp"
#include "client/input/input_records.hpp"
#include "client/input/session_links.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/menu_records.hpp"
#include "client/net/room_link.hpp"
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
    // The wall clock now, in ms: the clock the server's status answers are
    // stamped on when they come (`net::wall_ms`).
    std::uint64_t wall_ms = 0;
};

// The server's status is shown while it is at most this old: the menu asks
// every 3 s, so a server that stopped answering is seen as such soon.
inline constexpr std::uint64_t STATUS_FRESH_MS = 10'000;

// The menu's view of the game, with the session as `session` sees it. It
// refers to the records it was gathered from, so it lives no longer than
// they do unchanged.
::client::menu::MenuEnv menu_env(const ::client::menu::MenuRecords& menus,
                                 const settings::GameSettings& settings, const InputRecords& inputs,
                                 const client::session::SessionView& session,
                                 const session::SessionRecords& session_records,
                                 const account::AccountRecords& account_records,
                                 const net::RoomLink& room_link, const EnvFacts& facts);

}  // namespace client::input::menu
