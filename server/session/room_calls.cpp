#include "server/session/room_calls.hpp"

#include <set>

#include "common/log.hpp"
#include "game/race/cup.hpp"
#include "server/session/session.hpp"

namespace server::session {

rooms::RoomKey choose_room(const Session& session, std::string_view name, game::wire::messages::Mode mode) {
    using game::wire::messages::Mode;
    using rooms::RoomKey;
    using rooms::RoomKind;
    const rooms::Rooms& r = session.rooms;
    // A server with one track of its own runs time attack only, whatever the
    // driver asked for.
    if (!r.slot) return session.first_copy_with_space(RoomKind::TimeAttack);
    // A driver of a running match goes back to it, whatever they asked for.
    if (auto match = r.match_holding(name)) return RoomKey{RoomKind::Match(*match), 0};
    // A rounds or teams room that still holds the driver, else the first
    // copy with space.
    const auto rounds_room = [&](RoomKind kind) {
        for (const auto& [copy, room] : r.rounds_of(kind)) {
            if (room.holds(name)) return RoomKey{kind, copy};
        }
        return session.first_copy_with_space(kind);
    };
    switch (mode) {
        case Mode::TimeAttack:
            return session.first_copy_with_space(RoomKind::TimeAttack);
        case Mode::Rounds:
            return rounds_room(RoomKind::Rounds);
        case Mode::Teams:
            return rounds_room(RoomKind::Teams);
        case Mode::Cup:
            if (auto copy = r.cup_holding(name)) return RoomKey{RoomKind::Cup, *copy};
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
    const auto cup = game::race::Cup::at(game_s);
    if (cup.state == game::race::Cup::Running) {
        // The drivers still in every cup room's knockout.
        std::size_t still_in = 0;
        for (const auto& [copy, room] : session.rooms.cups) {
            if (room.knockout) still_in += room.knockout->still_in().size();
        }
        return static_cast<std::uint32_t>(still_in);
    }
    if (cup.state != game::race::Cup::Qualifying) return 0;
    // Before the cup: everyone with a qualifying time, and everyone seated in
    // a cup room, each name once.
    std::set<std::string, std::less<>> names;
    for (const auto& [name, bests] : session.rooms.qualifying.best) names.insert(name);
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

}  // namespace server::session
