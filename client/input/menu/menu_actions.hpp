#pragma once
// Carrying out what the menu answers, a family of actions each, on the
// records the family changes. What an action asks of the game above these
// folders (leaving the track, a solo start, a preference applied, ...) is
// handed in as steps and taken where the action's order puts it.
//
//   if (menu::race_action(action, menus, session_records, account_records, session::view_of(session),
//   in_menu, steps))
//       return;

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "client/account/account_records.hpp"
#include "client/input/menu/actions.hpp"
#include "client/input/session_links.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/menu_records.hpp"
#include "client/net/room_link.hpp"
#include "client/session/frame/frame_driver.hpp"
#include "client/session/session.hpp"
#include "client/session/session_records.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/prefs/pref_rows.hpp"
#include "kelvane-impl/engine/user_interfaces.hpp"

namespace client::input::menu {

using ::client::menu::MenuAction;

// The game's own duties an action may take in its middle.
struct StepsFromAbove {
    std::function<void()> leave;      // the track and its session left for the menu
    std::function<void()> menu_root;  // then the menu at its root screen (a leave opens the track's cup)
    std::function<void(std::size_t campaign_index)> start_solo;
    std::function<void()> resume;         // back to the paused run
    std::function<void()> start_connect;  // to the room server the room link names
    std::function<void(settings::Pref pref)> apply_pref;
    std::function<void()> repaint_local_car;  // the player's car wears the settings' look again
    std::function<void()> settings_changed;
    std::function<void()> flush_settings;
    std::function<void()> sign_out;  // signed out, after any leave (`input::menu::sign_out`)
    std::function<void()> end_loop;  // the engine's loop ends after this step
};

// Signed out of the account: its card and ranks dropped, the menus'
// progress forgotten until the next sign-in.
void sign_out(account::AccountRecords& account_records, ::client::menu::MenuRecords& menus);

// Each family carries out the actions it holds and gives whether `action`
// is one of them.

// Back to the run, and racing or watching a campaign track, with the
// session as `session` sees it. `in_main_menu`: the menu is the game's state
// (not a track's play).
bool race_action(const MenuAction& action, ::client::menu::MenuRecords& menus,
                 session::SessionRecords& session_records, account::AccountRecords& account_records,
                 const client::session::SessionView& session, bool in_main_menu, const StepsFromAbove& steps);

// A vote on a campaign track, or on its tier.
bool vote_action(const MenuAction& action, ::client::menu::neighbours::VoteData& votes,
                 account::Account& account);

// Joining an online room, switching team in it (through the session's room
// side `room`, none without a session) and leaving it.
bool room_action(const MenuAction& action, ::client::menu::MenuRecords& menus, net::RoomLink& room_link,
                 session::RoomSide* room, const StepsFromAbove& steps);

// What a setting row's step reads beside the settings.
struct SettingFacts {
    HeldOverrides overrides;
    // The menu key came from the keyboard: a step wraps at either end.
    bool keyboard_menu = false;
    // This machine's graphics cards, looked for only when a row steps
    // through them.
    const settings::prefs::CardChoices& (*cards)();
};

// A preference stepped, a colour or a number set, a decal edited. A
// picture setting chosen by hand ends `graphics_check`.
bool setting_action(const MenuAction& action, settings::GameSettings& settings,
                    session::frame::GraphicsCheck& graphics_check, const SettingFacts& facts,
                    const StepsFromAbove& steps);

// A key or a control bound or cleared, or every binding reset.
bool binding_action(const MenuAction& action, settings::GameSettings& settings, common::OwnText& menu_notice,
                    const StepsFromAbove& steps);

// The car's look drawn at random (asked first), and every setting reset;
// `now` seeds the draw beside the wall clock.
bool reset_action(const MenuAction& action, settings::GameSettings& settings, HeldOverrides overrides,
                  common::OwnText& menu_notice, double now, const StepsFromAbove& steps);

// Signing in with a link, copying it to the clipboard of the game's first
// interface, following it, and signing out (which leaves a track played,
// not the menu's backdrop: `backdrop` is the session's backdrop side, none
// without a session).
bool sign_in_action(const MenuAction& action, account::AccountRecords& account_records,
                    ::client::menu::MenuRecords& menus, const session::BackdropSide* backdrop,
                    kelvane_impl::engine::UserInterfaceContainer& uis, const StepsFromAbove& steps);

// The update row taken, and the way out of the game.
bool closing_action(const MenuAction& action, account::updater::Updater& updater,
                    common::OwnText& menu_notice, const settings::GameSettings& settings,
                    const StepsFromAbove& steps);

}  // namespace client::input::menu
