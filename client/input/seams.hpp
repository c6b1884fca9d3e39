#pragma once
// Stand-ins for the input layer until it lands: window events, the menu
// keys, gamepads in the menus and in play, and rumble.

#include "kelvane-impl/engine/os_event.hpp"

namespace velarkin_client {

class Game;

namespace input {

void on_os_event(Game& game, const kelvane_impl::engine::OsEvent& event);
void menu_key(Game& game, int key);
void menu_pads(Game& game);
void rumble(Game& game);
// The play state's scripted input, room watching, chat keys, walks, pads and
// actions, in their order.
void play(Game& game);

}  // namespace input
}  // namespace velarkin_client
