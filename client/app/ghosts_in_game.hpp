#pragma once
// The ghost choices (session/session_flow.hpp) with the values they read of
// the game, for the game's callers outside the session's way.
//
//   client::app::drive_shipped_ghost(game);
//   client::app::drive_record_ghost(game);   // the records service's ghost came

#include "client/app/game_fwd.hpp"
#include "client/session/ghost.hpp"

namespace client::app {

// What a ghost run's start reads of the game.
client::session::GhostStart ghost_start(const Game& game);

// The `--ghost` recording, else the chosen medal's shipped one; solo only.
void drive_shipped_ghost(Game& game);

// The record ghost the records service sent (`Game::session_records.pending_ghost`), raced
// or parked by the race-against choice; solo only. A scenario keeps the
// first record ghost raced.
void drive_record_ghost(Game& game);

}  // namespace client::app
