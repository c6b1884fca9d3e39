#pragma once
// The menus' short sounds: which one a key makes, and sending it to the
// audio output's mix over the menu-sound channel (a move, a select, a back,
// one byte each). The game never plays them itself.

#include <optional>

#include "client/audio/blip.hpp"
#include "client/menu/menu.hpp"

namespace client::menu {

using MenuSound = client::audio::blip::MenuSound;

// The sound of one main-menu key. With an action answered every key sounds;
// with none Enter and Escape still do, while Backspace and the arrows sound
// only when they changed the drawn menu.
std::optional<MenuSound> main_menu_sound(MenuKey key, bool answered, bool text_changed);

// Sends one sound. Without a link (the game runs silent) nothing happens; a
// mix that has stopped is no fault either.
void send_menu_sound(const client::audio::blip::Link* link, MenuSound sound);

}  // namespace client::menu
