#pragma once
// What the session keeps of the room's racing as the server tells it: the
// room's last state and when it came, the player's own finish and best
// verified time, a refused run's notice and the other cars' live progress
// (the room's board is `Board::take`'s). The room link's handlers
// (net/room_messages.hpp) say the room's lines; these keep the records.

#include <cstdint>
#include <optional>

#include "client/session/session.hpp"
#include "game/race/clock.hpp"
#include "game/wire/messages/room_state.hpp"
#include "game/wire/messages/server_message.hpp"
#include "game/wire/player_id.hpp"

namespace client::session {

// How long a refused run's notice stays up, s.
inline constexpr double REFUSED_NOTICE_S = 8.0;

// The room's phase as the session last took it; none before a room state.
std::optional<game::wire::messages::RoomPhase> room_phase(const Session& session);

// The room state, kept with the shared clock's time it came at, in ms.
void take_room_state(Session& session, game::wire::messages::RoomState state, game::race::GameMs received_ms);

// The player's own finish: kept, and its time the best confirmed when the
// room verified it and it is faster.
void take_own_finish(Session& session, const game::wire::messages::server::Finished& finished);

// The room could not check the player's run: it is marked and the player is
// told that it won't count; `now` in s of the running time.
void refuse_run(Session& session, double now);

// The cars' progress, by driver; the player's own (`own`) is left out, and a
// reset forgets what was kept.
void take_progress(Session& session, std::optional<game::wire::PlayerId> own,
                   const game::wire::messages::server::Progress& progress);

}  // namespace client::session
