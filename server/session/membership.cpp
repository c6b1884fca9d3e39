// Room membership: the member list of every room, and the messages that
// reach a whole room, all sent reliably.

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/race/clock.hpp"
#include "server/session/room_calls.hpp"
#include "server/session/session.hpp"

namespace server::session {

RoomKey Session::first_copy_with_space(rooms::RoomKind kind) const {
    return RoomKey{kind, rooms::copy_with_space(kind, members)};
}

void Session::seat_in(const RoomKey& key, const SocketAddress& addr) {
    members[key].push_back(addr);
}

void Session::unseat(const RoomKey& key, const SocketAddress& addr) {
    auto room = members.find(key);
    if (room == members.end())
        common::panic(fmt::format("{} leaves {}, which nobody is listed in", addr, key));
    auto& list = room->second;
    auto at = std::find(list.begin(), list.end(), addr);
    if (at == list.end()) common::panic(fmt::format("{} leaves {} without being listed in it", addr, key));
    *at = list.back();
    list.pop_back();
    if (list.empty()) members.erase(room);
}

std::vector<RoomKey> Session::occupied_rooms() const {
    std::vector<RoomKey> keys;
    keys.reserve(members.size());
    for (const auto& entry : members) keys.push_back(entry.first);
    return keys;
}

void Session::broadcast_room(const RoomKey& key, const ServerMessage& message,
                             std::optional<SocketAddress> skip, Instant now) {
    const auto room = members.find(key);
    if (room == members.end()) return;
    std::vector<SocketAddress> to;
    to.reserve(room->second.size());
    for (const SocketAddress& addr : room->second) {
        if (!skip || addr != *skip) to.push_back(addr);
    }
    const std::vector<std::uint8_t> inner = encoded_message(message);
    for (const SocketAddress& addr : to) send_reliable_encoded(addr, inner, now);
}

void Session::send_room_state(const RoomKey& key, Instant now) {
    if (!members.contains(key)) return;
    const std::uint64_t game_ms = game::race::clock::current().now_ms();
    broadcast_room(key, ServerMessage{ServerMessage::RoomState{room_state(*this, key, game_ms)}},
                   std::nullopt, now);
}

void Session::send_room_state_to(const SocketAddress& addr, Instant now) {
    const auto found = clients.find(addr);
    if (found == clients.end()) return;
    const std::uint64_t game_ms = game::race::clock::current().now_ms();
    send_reliable(
        addr, ServerMessage{ServerMessage::RoomState{room_state(*this, found->second.room, game_ms)}}, now);
}

void Session::send_standings(const RoomKey& key, Instant now) {
    const auto list = members_in(clients, members, key);
    if (list.empty()) return;
    const std::uint64_t game_ms = game::race::clock::current().now_ms();
    broadcast_room(key, ServerMessage{ServerMessage::Standings{room_standings(*this, key, list, game_ms)}},
                   std::nullopt, now);
}

void Session::send_roster(const SocketAddress& addr, Instant now) {
    const auto found = clients.find(addr);
    if (found == clients.end()) return;
    const std::uint32_t room_number = found->second.room_number;
    const auto room = members.find(found->second.room);
    if (room == members.end()) return;
    std::vector<game::wire::messages::PlayerInfo> infos;
    for (const SocketAddress& member : room->second) {
        if (auto c = clients.find(member); c != clients.end()) infos.push_back(c->second.info());
    }
    for (auto& info : infos) {
        send_reliable(addr, ServerMessage{ServerMessage::RosterEntry{room_number, std::move(info)}}, now);
    }
}

}  // namespace server::session
