#pragma once
// Watching a room race: when the player cannot race (knocked out, came
// after the grid or the cup's start, or finished while others still race),
// the session shows a status line and the player steps through the drivers
// still racing with the gear keys; when the status ends, play goes back to
// the room's race. One step a playing update.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/session/spectate/spectate.hpp"
#include "game/race/phase.hpp"
#include "game/wire/messages/room_state.hpp"
#include "game/wire/messages/standings.hpp"

namespace velarkin_client {
class Game;
}

namespace client::session::spectate {

// What the player's place in the room calls for: a status text and whom it
// may watch, or none when the player races.
struct WatchStatus {
    std::string text;
    std::vector<Followable> candidates;
};
struct WatchFacts {
    const game::wire::messages::Standings* standings = nullptr;
    std::optional<game::wire::PlayerId> own;
    bool run_finished = false;
    const game::wire::messages::RoomState* room = nullptr;
    std::optional<std::uint32_t> my_race;
};
std::optional<WatchStatus> watch_status(const WatchFacts& facts);

// The candidate watched after stepping `step` (−1, 0 or +1) from `watched`:
// from its place among them, or from the first when it is not there.
std::optional<std::uint32_t> next_watched(const std::vector<Followable>& candidates,
                                          std::optional<std::uint32_t> watched, std::int32_t step);

// The whole step on the game.
void watch_room(velarkin_client::Game& game);

}  // namespace client::session::spectate
