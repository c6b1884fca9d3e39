#include "server/session/room_calls.hpp"

#include <set>

#include "common/log.hpp"
#include "game/race/cup.hpp"
#include "server/session/session.hpp"

namespace server::session {

rooms::RoomKey choose_room(const Session& session, std::string_view, game::wire::messages::Mode mode) {
    using game::wire::messages::Mode;
    using rooms::RoomKind;
    // A server with one track of its own runs time attack only, whatever the
    // driver asked for.
    if (!session.rooms.slot) return session.first_copy_with_space(RoomKind::TimeAttack);
    // With a rotation slot the driver's mode chooses the kind. Ranked matches,
    // and rounds, teams and cup rooms that still hold the driver, come with
    // the room registry that knows them.
    switch (mode) {
        case Mode::TimeAttack:
            return session.first_copy_with_space(RoomKind::TimeAttack);
        case Mode::Rounds:
            return session.first_copy_with_space(RoomKind::Rounds);
        case Mode::Teams:
            return session.first_copy_with_space(RoomKind::Teams);
        case Mode::Cup:
            return session.first_copy_with_space(RoomKind::Cup);
        case Mode::Ranked:
            return session.first_copy_with_space(RoomKind::RankedQueue);
    }
    return session.first_copy_with_space(RoomKind::TimeAttack);
}

std::vector<std::string> slot_circuit(const Session& session) {
    if (!session.rooms.slot) return {};
    return std::vector<std::string>(session.rooms.slot->circuit.begin(), session.rooms.slot->circuit.end());
}

std::string slot_track(const Session& session) {
    return session.rooms.slot ? session.rooms.slot->track : std::string();
}

std::uint64_t slot_number(const Session& session) {
    return session.rooms.slot ? session.rooms.slot->slot : 0;
}

void room_join(Session& session, const rooms::RoomKey& key, std::string_view name,
               std::span<const rooms::Member> members, std::uint64_t game_ms) {
    session.rooms.join(key, std::string(name), members, game_ms);
}

bool room_watching(const Session& session, const rooms::RoomKey& key, std::string_view name,
                   std::uint64_t game_ms) {
    return session.rooms.watching(key, name, game_ms);
}

game::wire::messages::RoomState room_state(const Session& session, const rooms::RoomKey& key,
                                           std::uint64_t game_ms) {
    return session.rooms.state(key, game_ms);
}

game::wire::messages::Standings room_standings(const Session& session, const rooms::RoomKey& key,
                                               std::span<const rooms::Member> members,
                                               std::uint64_t game_ms) {
    return session.rooms.standings(key, members, game_ms);
}

std::uint32_t cup_drivers(const Session& session, std::uint64_t game_s) {
    // While a cup runs its knockouts count, before it its qualifiers; the
    // cup rooms and their qualifying table come with the room registry.
    // Until then the drivers seated in cup rooms are what is known.
    const auto cup = game::race::Cup::at(game_s);
    if (cup.state != game::race::Cup::Qualifying) return 0;
    std::set<std::string> names;
    for (const auto& [key, list] : session.members) {
        if (key.kind.tag != rooms::RoomKind::Tag::Cup) continue;
        for (const auto& addr : list) {
            if (auto c = session.clients.find(addr); c != session.clients.end()) names.insert(c->second.name);
        }
    }
    return static_cast<std::uint32_t>(names.size());
}

void room_switch_team(Session& session, const game::wire::SocketAddress& from,
                      std::chrono::steady_clock::time_point now) {
    const auto found = session.clients.find(from);
    if (found == session.clients.end()) return;
    const Client& client = found->second;
    if (client.room.kind.tag != rooms::RoomKind::Tag::Teams) return;
    auto room = session.rooms.teams.find(client.room.copy);
    if (room == session.rooms.teams.end() || !room->second.switch_team(client.name)) return;
    const rooms::RoomKey key = client.room;
    common::log::info("server::session", "'{}' changes team in {}, from the next race", client.name, key);
    session.send_standings(key, now);
}

// The room logic's step comes with the room registry; until then rooms
// change only through admissions and removals.
void Session::step_rooms(Instant now) {
    stepped_at = now;
}

}  // namespace server::session
