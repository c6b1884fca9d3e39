#pragma once
// The ghost choices as the game makes them: each the session's choice
// (session/ghost.hpp) with the values it reads of the game, and what it
// answers noted for a running scenario.
//
//   client::app::drive_own_best(game);       // a track loaded, the choice changed
//   client::app::drive_shipped_ghost(game);
//   client::app::drive_record_ghost(game);   // the records service's ghost came

#include "client/app/game_fwd.hpp"
#include "client/session/ghost.hpp"

namespace client::app {

// What a ghost run's start reads of the game.
client::session::GhostStart ghost_start(const Game& game);

// The player's own best on this build, when "own" is chosen.
void drive_own_best(Game& game);

// The `--ghost` recording, else the chosen medal's shipped one; solo only.
void drive_shipped_ghost(Game& game);

// The record ghost the records service sent (`Game::session_records.pending_ghost`), raced
// or parked by the race-against choice; solo only. A scenario keeps the
// first record ghost raced: the campaign's track it starts on, not the next
// track's, whose record replaced it.
void drive_record_ghost(Game& game);

}  // namespace client::app
