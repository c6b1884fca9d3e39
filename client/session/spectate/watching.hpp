#pragma once
// Watching a room race: when the player cannot race (knocked out, came
// after the grid or the cup's start, or finished while others still race),
// the session shows a status line and the player steps through the drivers
// still racing with the gear keys; when the status ends, play goes back to
// the room's race. One step a playing update; the game carries out what a
// step answers (the camera placed afresh, the car's sound hushed, a run).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/session/session.hpp"
#include "client/session/spectate/spectate.hpp"
#include "game/race/phase.hpp"
#include "game/wire/messages/room_state.hpp"
#include "game/wire/messages/standings.hpp"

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

// What the watching step reads of the session and the room: the room's
// last standings and the player's id, the session's or else the room
// link's (`room_own`).
WatchFacts watch_facts(const Session& session,
                       const std::optional<game::wire::messages::Standings>& standings,
                       std::optional<game::wire::PlayerId> room_own);

// The player no longer watches: what play goes back to.
enum class BackTo : std::uint8_t {
    nothing,    // the player was not watching
    room_race,  // the room's race, on its grid or racing: the room is followed
    fresh_run,  // a fresh run of the player's own
    same_run,   // the run as it stands (the room shows its results)
};
// The status ends, with its watched driver; said in the log. The camera is
// to be placed afresh unless the answer is `nothing`.
BackTo stop_watching(Session& session);

// What a step of watching asks of the game.
struct WatchTurn {
    bool began = false;          // watching began: the car's sound and the music's cues hush
    bool camera_afresh = false;  // the chase camera is placed afresh on the watched car
};
// One step of watching under `status`: the watched driver stepped by `step`
// (−1, 0 or +1, the gear keys), the fly-over's view following it, the status
// shown; `now` in s of the running time.
WatchTurn watch(Session& session, const WatchStatus& status, std::int32_t step, float now);

// A closed race with nothing to watch and no room race on: a fresh run is due.
bool fresh_run_due(const Session& session);

}  // namespace client::session::spectate
