#pragma once
// The settings pages: the settings root with a line on what each group
// holds, the page of every settings group (its rows in a list window, the
// row typed into in place, the selected row's help), the wheel setup and
// the controls screen. Pure functions of the menu's cursors and the
// snapshot; each writes only the scroll field of the list it shows.
//
//   Page page = group_page(menu, env);  // menu.screen is one of the twelve groups

#include <string>

#include "client/menu/look.hpp"
#include "client/menu/menu.hpp"

namespace client::menu {

// The Settings screen.
Page settings_page(const Menu& menu, const MenuEnv& env);

// The page of the settings group `menu.screen`.
Page group_page(Menu& menu, const MenuEnv& env);

// What the player is told while typing into a row ("Type a color code for
// body color, like d02880. ...").
common::OwnText typing_hint(const Menu& menu);

// The WheelSetup screen.
Page wheel_setup_page(const Menu& menu, const MenuEnv& env);

// The Controls screen.
Page controls_page(Menu& menu, const MenuEnv& env);

}  // namespace client::menu
