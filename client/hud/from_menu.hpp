#pragma once
// The menu's look as the HUD's "menu" block takes it: the same text and
// marks; the block needs only how many rows there are, not where.

#include "client/hud/menu_look.hpp"
#include "client/menu/look.hpp"

namespace client::hud {

MenuLook menu_look(const menu::MenuLook& look);

}  // namespace client::hud
