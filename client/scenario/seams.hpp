#pragma once
// Stand-in for the room link's run upkeep until it lands with the update
// step's link duties: the track-loaded report, the player's inputs as they
// are driven and the finish claim, so that a room server can check the run.
// The least a scripted run needs; no resends beyond what the server asks.

namespace velarkin_client {
class Game;
}

namespace client::scenario {

void room_run_upkeep(velarkin_client::Game& game);

}  // namespace client::scenario
