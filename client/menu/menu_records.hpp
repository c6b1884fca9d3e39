#pragma once
// What the menus keep beside their screens between steps: the main menu
// and its cursor, the notice it shows, the finish menu after a run, what it
// shows of the account, the campaign and the votes (the account events fill
// them once they land), the settings' short status line,
// and the tab screen's page and highlighted driver; and the main menu's
// key, with its sound:
//
//   carry_out(menus.on_key(MenuKey::Down, env, sounds));

#include <optional>
#include <string>

#include "client/audio/blip.hpp"
#include "client/content/progress.hpp"
#include "client/menu/finish_menu/finish_menu.hpp"
#include "client/menu/menu.hpp"
#include "client/menu/neighbour_status.hpp"
#include "client/menu/tab_view.hpp"

namespace client::menu {

struct MenuRecords {
    ::client::menu::Menu menu;
    // A failed download, a server that did not answer or was lost, a replay
    // that cannot be played.
    common::OwnText menu_notice;
    // After a finished run, while it offers what to do next.
    std::optional<::client::menu::finish_menu::FinishMenu> finish_menu;
    ::client::menu::neighbours::AccountStatus account_status = ::client::menu::neighbours::SignedOut{};
    ::client::content::Progress progress;
    bool progress_known = false;  // the account's campaign progress has been read
    ::client::menu::neighbours::VoteData votes;
    common::OwnText status_line;           // a short status of the settings ("Saving...")
    ::client::menu::TabView tab_view;  // the tab screen's page and highlighted driver

    // One key to the main menu: its answer, for the game to carry out, and
    // the key's sound on `sounds` (none while the game runs silent).
    MenuAction on_key(MenuKey key, const MenuEnv& env, const audio::blip::Link* sounds);
};

}  // namespace client::menu
