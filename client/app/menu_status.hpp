#pragma once
// The main menu's own link to the room server (`net::menu_status`), fed
// from the game's records once per update step: wanted while a signed-in
// player whose progress is read sits in the main menu outside a room.

#include "client/app/game_fwd.hpp"

namespace client::app {

// Once per update step.
void menu_status(Game& game);

}  // namespace client::app
