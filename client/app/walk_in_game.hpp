#pragma once
// The records a room scenario's walk is handed (scenario/room_walk.hpp),
// wired from the game: the runner, the walk's recording, the session, the
// app state, the harness's runs folder and the keys.
//
//   client::scenario::room_walk(client::app::walker(game), game.hooks.monotonic());

#include "client/app/game_fwd.hpp"
#include "client/scenario/room_walk.hpp"

namespace client::app {

// What the walk reads and moves of `game`, valid while the game's records stay.
client::scenario::Walker walker(Game& game);

}  // namespace client::app
