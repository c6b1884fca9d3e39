#pragma once
// Following and watching the room's races as the game runs them: the
// session's step (session/spectate/), then what it asks of the game (a run
// started, the camera placed afresh, the car's sound hushed) and the
// scenario's hook with what the step returned.
//
//   client::app::follow_room(game, game.hud_records.standings);  // a room state or standings came
//   client::app::watch_room(game);                                // every playing update in a room

#include <optional>

#include "client/app/game_fwd.hpp"
#include "game/wire/messages/standings.hpp"

namespace client::app {

// A room race starts the player's run with its green light matched: once
// per race, only for a player the standings have racing. `standings` are the
// room's last.
void follow_room(Game& game, const std::optional<game::wire::messages::Standings>& standings);

// The whole watching step on the game.
void watch_room(Game& game);

}  // namespace client::app
