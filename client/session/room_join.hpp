#pragma once
// The session's side of the room link: joining (a tuned car set aside for a
// remote room, the new session around the opened link, the handshake's
// resends and its give-up), following the connection into a newer room, and
// the link carried over to the room's next track. What the room's records
// and the announcer take of a message is net/'s; the game's own moves (the
// track entered, the track left) are the caller's.
//
//   session::set_tuning_aside(tuning, session ? &session->notices : nullptr, server, now);
//   session::open_room_link(session, room_link.room, std::move(link), connect, monotonic());
//   if (session::handshake(session->room, dt, monotonic(), fresh_connect)) ... give up ...
//   session::RoomCarry carry = session::carry_room(*session);  // the room's track changes
//   ... the old track left ...
//   session::resume_room(session, std::move(carry));

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "common/own_text.hpp"
#include "client/audio/voice/game_voice.hpp"
#include "client/net/network_client.hpp"
#include "client/net/room.hpp"
#include "client/session/session.hpp"
#include "client/settings/tune_panel/tuning_records.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/race/clock.hpp"
#include "game/wire/messages/room_state.hpp"
#include "game/wire/messages/standings.hpp"
#include "game/wire/socket_address.hpp"

namespace client::session {

using Connect = game::wire::messages::ClientMessage::Connect;

// Shown when a tuned car is set aside, for this many seconds.
inline constexpr common::OwnText TUNING_SET_ASIDE = "Tuning set aside: this is a remote server";
inline constexpr double TUNING_SET_ASIDE_S = 4.0;

// Joining a remote room with a tuned car: the stock one is driven there, and
// the player is told so now and again once play begins (`now` in s of the
// running time) on `notices`, the session's (none without one). Nothing for
// a loopback server or a stock car.
void set_tuning_aside(settings::tune_panel::TuningRecords& tuning, Notices* notices,
                      const game::wire::SocketAddress& server, double now);

// A new session around `link`, which has sent `connect` once, waits for the
// room's answer from `now` on the monotonic clock; a notice left for play
// goes along, and the room's records start afresh.
void open_room_link(std::optional<Session>& session, net::RoomRecords& room, net::NetworkClient link,
                    const Connect& connect, std::chrono::steady_clock::time_point now);

// The handshake's step: the Connect the room was sent goes again every
// `net::CONNECT_RESEND_S` (`fresh`'s when none was sent yet). The answer is
// whether the room has been waited for more than `net::HANDSHAKE_LIMIT_S`
// by `now` on the monotonic clock.
bool handshake(RoomSide& room, float dt, std::chrono::steady_clock::time_point now,
               const std::function<Connect()>& fresh);

// The connection follows into the newer room `room`: the old room's drivers
// and cars go (from `scene`, none before the game scene is made), the
// announcer forgets it and the scoreboard's standings `shown` go.
void follow_into_room(Session& s, net::RoomRecords& records, audio::voice::GameVoice& voice,
                      std::optional<game::wire::messages::Standings>& shown, std::uint32_t room,
                      kelvane_impl::scene::Scene* scene);

// What a room session carries to the room's next track: the link and what
// the room told so far; the rest goes with the old track.
struct RoomCarry {
    std::optional<net::NetworkClient> link;
    std::optional<std::pair<game::wire::messages::RoomState, game::race::GameMs>> room_state;
    std::optional<PlayerId> own_id;
    std::uint32_t room_number = 0;
};
RoomCarry carry_room(Session& old);
// The next track's session around the carried link.
void resume_room(std::optional<Session>& session, RoomCarry carry);

}  // namespace client::session
