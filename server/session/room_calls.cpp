#include "server/session/room_calls.hpp"

#include "server/session/session.hpp"

namespace server::session {

// Placeholder until the room logic lands: a server with one fixed track
// seats everyone in time attack.
rooms::RoomKey choose_room(const Session& session, std::string_view, game::wire::messages::Mode) {
    return session.first_copy_with_space(rooms::RoomKind::TimeAttack);
}

std::vector<std::string> slot_circuit(const Session&) {
    return {};
}

void room_join(Session&, const rooms::RoomKey&, std::string_view, std::span<const rooms::Member>,
               std::uint64_t) {}

bool room_watching(const Session&, const rooms::RoomKey&, std::string_view, std::uint64_t) {
    return false;
}

game::wire::messages::RoomState room_state(const Session& session, const rooms::RoomKey&, std::uint64_t) {
    game::wire::messages::RoomState state;
    state.track = session.track_name;
    return state;
}

game::wire::messages::Standings room_standings(const Session&, const rooms::RoomKey&,
                                               std::span<const rooms::Member> members, std::uint64_t) {
    game::wire::messages::Standings standings;
    for (const rooms::Member& m : members) {
        game::wire::messages::StandingRow row;
        row.player = m.player;
        row.name = m.name;
        row.flag = m.flag;
        row.ping_ms = m.ping;
        standings.rows.push_back(std::move(row));
    }
    return standings;
}

std::string slot_track(const Session&) {
    return {};
}

std::uint64_t slot_number(const Session&) {
    return 0;
}

std::uint32_t cup_drivers(const Session&, std::uint64_t) {
    return 0;
}

void room_switch_team(Session&, const game::wire::SocketAddress&, std::chrono::steady_clock::time_point) {}

}  // namespace server::session

namespace server::session {

// The room logic's step; until it lands, rooms change only through
// admissions and removals.
void Session::step_rooms(Instant now) {
    stepped_at = now;
}

}  // namespace server::session
