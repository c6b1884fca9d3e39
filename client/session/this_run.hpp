#pragma once
// What the session keeps of the one run from the start line: its inputs
// and what of them the room has, the countdown to its green light, when it
// ended and whether it was saved, the split shown, the chat toggled during
// it, the room's start hold. Part of the `Session` (`this_run`): made anew
// whole at each run's start (`reset_run`, once the run before has sent its
// last inputs) and dropped with the session, so that a record added here
// starts every run afresh without a line anyone must remember. What
// outlives a run (its number, the car's nodes, the ghost's time, the best)
// is kept beside it.

#include <cstdint>
#include <optional>
#include <vector>

#include "client/session/countdown.hpp"
#include "client/session/spectate/spectate.hpp"
#include "game/race/race_time.hpp"
#include "game/wire/messages/state_hash.hpp"
#include "game/wire/wire_input.hpp"

namespace client::session {

struct ThisRun {
    std::vector<game::wire::WireInput> inputs;                    // one per tick of the player's run
    std::vector<game::wire::messages::StateHash> pending_hashes;  // taken since the last batch
    // The room's side of the run's inputs: how many it acknowledged, the
    // first not sent yet, when they go again (ms of the game clock), and
    // the progress last told.
    std::uint32_t acked_inputs = 0;
    std::uint32_t first_unsent = 0;
    std::uint64_t resend_at = 0;
    std::uint32_t own_progress = 0;
    Countdown countdown;
    // A room run's start hold from the grid, while it lasts: frames too slow
    // for `now` to keep real time are made up on it, so that the run still
    // starts at the room's green light.
    std::optional<spectate::RoomHold> room_hold;
    std::optional<game::race::RaceTime> race_closed_at;
    std::optional<double> finished_at;
    std::optional<std::uint32_t> saved_run;
    double split_until = 0.0;        // s of the running time: the split shown until then
    std::optional<bool> chat_shown;  // the chat shown or hidden by its key; none to follow the setting
};

}  // namespace client::session
