#pragma once
// The room walk of the `rounds_room` scenario: a fixed script that has the
// player's car driven by a recording the harness made, waits for the room's
// phases, tries a restart mid-race, sits one race out and waits for the next
// track's warm-up. Nothing here acts without a running scenario. The walk
// works on the records it is handed (`Walker`), which the game's side wires
// (`client::app::walker`).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "client/input/input_state.hpp"
#include "client/session/session_view.hpp"
#include "game/wire/messages/room_state.hpp"
#include "game/wire/wire_input.hpp"

namespace client::scenario {

struct ScenarioRunner;

// What the walk reads and moves of the game: the running scenario (none
// without one), which keeps the recording that drives the player's car, the
// session (none without one), whether the app state is play, the harness's
// runs folder (`--room-runs`) and the keys pressed. The walk reads the
// session only as `session` sees it.
struct Walker {
    ScenarioRunner* runner = nullptr;
    client::session::SessionView session;  // none of it without a session
    bool playing = false;
    const std::optional<std::filesystem::path>& room_runs;
    client::input::InputState& input;
};

namespace walk {
struct Drive {
    std::string_view file;  // under the track's folder of harness runs
};
struct Await {
    game::wire::messages::RoomPhase phase;
};
struct SitOut {};
struct TryRestart {};
}  // namespace walk
using WalkStep = std::variant<walk::Drive, walk::Await, walk::SitOut, walk::TryRestart>;

// The walk's eleven steps, in order.
std::span<const WalkStep> walk_script();
// "Drive(\"gold.replay\")", "Await(Grid)", "SitOut", "TryRestart".
std::string debug(const WalkStep& step);

// Every update in the main menu and in play: the walk's current step, at
// `now` on the monotonic clock.
void room_walk(const Walker& walker, std::chrono::steady_clock::time_point now);
// Loads the recording the walk drives into `ScenarioRunner::walk_replay`,
// for the session's loaded track; a missing runs folder, file or another
// build of the track stops the program.
void load_walk_recording(const Walker& walker);

// The recorded input of this tick while the walk's recording drives the car,
// with a restart pressed this tick carried over; nothing otherwise.
std::optional<game::wire::WireInput> walk_input(const Walker& walker, bool restart_pressed);
// A race of the room started for the player on the grid, `green_ms` before
// its green light: the room facts note it, and the walk sits it out or
// drives it.
void race_started(const Walker& walker, std::uint32_t race, std::uint64_t green_ms);
// The room's running race answered a restart by sending the car back: from
// this tick the walk holds the car through the last 0.6 s of its
// recording's countdown and then drives the recording again from its green
// light; the race's checkpoints count again from none.
void restart_refused(const Walker& walker);
// After each tick of the player's run: while the walk's recording drives
// the car in the room's running race it stood on the grid of, the
// checkpoints the car has passed since it last stood on the start line.
void walk_ticked(const Walker& walker);

}  // namespace client::scenario
