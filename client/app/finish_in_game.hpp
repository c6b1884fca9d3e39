#pragma once
// The finish path as the game runs it: the announcer's line, the session's
// finish (`session::finish_run`) with the values it reads of the game, then
// what only the game does after it (the pads' keys let go for the finish
// menu) and the scenario's check of the replay.
//
//   if (turned_finished) client::app::finish_run(game, track);   // in the tick

#include "client/app/game_fwd.hpp"

namespace game::track {
struct Track;
}

namespace client::app {

// The player's run turned finished in this tick: everything a finish brings, in order.
void finish_run(Game& game, const game::track::Track& track);

}  // namespace client::app
