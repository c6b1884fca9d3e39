#pragma once
// The questions the session asks the room logic: which room a driver goes
// to, whether a driver only watches, a room's state and standings, and the
// news that a driver joined.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/wire/messages/client_message.hpp"
#include "game/wire/messages/room_state.hpp"
#include "game/wire/messages/standings.hpp"
#include "game/wire/socket_address.hpp"
#include "server/rooms/member.hpp"
#include "server/rooms/room_key.hpp"

namespace server::session {

class Session;

rooms::RoomKey choose_room(const Session& session, std::string_view name, game::wire::messages::Mode mode);
std::vector<std::string> slot_circuit(const Session& session);
void room_join(Session& session, const rooms::RoomKey& key, std::string_view name,
               std::span<const rooms::Member> members, std::uint64_t game_ms);
bool room_watching(const Session& session, const rooms::RoomKey& key, std::string_view name,
                   std::uint64_t game_ms);
game::wire::messages::RoomState room_state(const Session& session, const rooms::RoomKey& key,
                                           std::uint64_t game_ms);
game::wire::messages::Standings room_standings(const Session& session, const rooms::RoomKey& key,
                                               std::span<const rooms::Member> members, std::uint64_t game_ms);

// The track of the rotation's current slot, or empty without rotation.
std::string slot_track(const Session& session);
// The slot's number, 0 without rotation.
std::uint64_t slot_number(const Session& session);
// The drivers a status answer counts for the cup at `game_s`.
std::uint32_t cup_drivers(const Session& session, std::uint64_t game_s);
// A driver asks to change teams.
void room_switch_team(Session& session, const game::wire::SocketAddress& from,
                      std::chrono::steady_clock::time_point now);

}  // namespace server::session
