#pragma once
// The room relays the other drivers' inputs in chunks; each chunk keeps its
// driver's remote run up to date, making the run (and the remote player)
// when a new run number first shows up.
//
//   if (auto again = take_relay(session, params, relay, now, rate); again && session.room.net)
//       session.room.net->send({*again});

#include <cstdint>
#include <optional>

#include "client/net/room.hpp"
#include "client/session/remote/remote_run.hpp"
#include "client/session/session.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/wire/messages/input_relay.hpp"
#include "game/wire/messages/server_message.hpp"

namespace client::session::remote {

// Keeps one relayed chunk in the session's remote players, arriving `now`
// with the shared clock's `rate`. A chunk of an older run than the one held
// is ignored; nothing is kept before the track has loaded or for the
// player's own car. Answers the request to send again when the chunk starts
// past the inputs held (at most every 150 ms per run).
std::optional<game::wire::messages::ClientMessage::ResendInputs> take_relay(
    Session& s, const game::sim::car::CarParams& params, const game::wire::messages::InputRelay& relay,
    Instant now, std::uint32_t rate);

// The room's relay message, arriving `now`: the count it holds of the
// player's own inputs first (session/upload.hpp), then each chunk kept as
// `take_relay` keeps it, a gap asked for again over the session's link, and a remote player
// named once the room lists them. A driver the room never listed has no car
// to build: what they relay comes again once the room lists them.
void take_relays(Session& s, client::net::RoomRecords& room, const game::sim::car::CarParams& params,
                 const game::wire::messages::server::Relay& relayed, Instant now, std::uint32_t rate);

}  // namespace client::session::remote
