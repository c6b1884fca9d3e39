#pragma once
// The player's run as the room server receives it: every 10 ticks the inputs
// not yet sent (at most 64 a message) with the car-state hashes taken since,
// every 100 ticks a hash of the car, and the unacknowledged part again once
// 60 inputs went by without the server confirming it.
//
//   upload_tick(session);                     // each tick, after the finish
//   take_inputs_held(session, held);          // the server's acknowledgement
//
// Offline the batches are made and dropped, so the counters move the same.

#include <cstdint>

#include "client/session/session.hpp"
#include "game/wire/messages/server_message.hpp"

namespace client::session {

inline constexpr std::uint32_t UPLOAD_EVERY_TICKS = 10;
inline constexpr std::uint32_t HASH_EVERY_TICKS = 100;
inline constexpr std::size_t MOST_INPUTS_A_BATCH = 64;
// Inputs recorded after a send before the unacknowledged part goes again.
inline constexpr std::uint64_t RESEND_AFTER_INPUTS = 60;

// The upload of one tick of the player's run (nothing without a run).
void upload_tick(Session& s);

// Before a new run replaces the player's run in a room: everything of it
// the server has not confirmed goes once more, at most 64 inputs a message,
// the hashes taken since the last batch with the first.
void flush_run(Session& s);

// The server holds `held.held` inputs of run `held.run`: a count of the
// current run above what it said before moves the acknowledgement.
void take_inputs_held(Session& s, const game::wire::messages::InputsHeld& held);

// Claims the finished run at the room server, reliably: online and with a
// stock car only.
void claim_finish(Session& s);

// The room learns that this session's track is loaded, once per track.
void report_track_loaded(Session& s);

}  // namespace client::session
