// The step of all rooms: every room's records follow the clock and the
// rotation, their members hear what changed, the records service's ranked
// answers are taken in, and the ranked step's moves, refreshes and calls are
// carried out.

#include <set>
#include <system_error>
#include <thread>

#include "common/log.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/race/clock.hpp"
#include "server/session/campaign.hpp"
#include "server/session/session.hpp"

namespace server::session {
namespace {

constexpr std::string_view LOG_TARGET = "server::session";
// The sender of a room's own chat lines: no driver.
constexpr PlayerId ROOM_VOICE{0xffffffffu};

// The names of the drivers seated in any ranked queue room.
std::set<std::string, std::less<>> queued_names(const Session& session) {
    std::set<std::string, std::less<>> names;
    for (const auto& [key, list] : session.members) {
        if (key.kind.tag != rooms::RoomKind::Tag::RankedQueue) continue;
        for (const SocketAddress& addr : list)
            if (const auto c = session.clients.find(addr); c != session.clients.end())
                names.insert(c->second.name);
    }
    return names;
}

// Seats a driver the ranked step moves in a room of `kind`, and tells the
// rooms they leave and enter.
void move_driver(Session& session, const std::string& name, rooms::RoomKind kind, Instant now) {
    auto found = std::find_if(session.clients.begin(), session.clients.end(),
                              [&](const auto& entry) { return entry.second.name == name; });
    if (found == session.clients.end()) return;
    const SocketAddress addr = found->first;
    Client& client = found->second;
    const RoomKey target = session.first_copy_with_space(kind);
    if (client.room == target) return;

    const RoomKey old = client.room;
    client.room = target;
    // What the relay and the progress rows knew belongs to the old room.
    client.relays.clear();
    client.follows.reset();
    client.progress.reset();
    const auto info = client.info();
    const PlayerId id = client.id;
    client.room_number =
        common::checked_add(client.room_number, 1u, "a driver's room number overflows 32 bits");
    const std::uint32_t room_number = client.room_number;

    session.unseat(old, addr);
    session.seat_in(target, addr);
    common::log::info(LOG_TARGET, "{} '{}' moves from {} to {}", id, name, old, target);
    session.broadcast_room(old, ServerMessage{ServerMessage::PlayerLeft{id}}, addr, now);
    session.broadcast_room(target, ServerMessage{ServerMessage::PlayerJoined{info}}, addr, now);
    session.send_reliable(addr, ServerMessage{ServerMessage::RoomChanged{room_number}}, now);
    session.send_roster(addr, now);
    session.rooms.join(target, name, members_in(session.clients, session.members, target), game_now());
    session.send_room_state_to(addr, now);
    session.send_standings(old, now);
    session.send_standings(target, now);
}

// Every occupied room of a kind (of a match: that match's room) is sent its
// state and standings again.
void refresh(Session& session, rooms::RoomKind kind, Instant now) {
    for (const RoomKey& key : session.occupied_rooms()) {
        if (key.kind != kind) continue;
        session.broadcast_room(key,
                               ServerMessage{ServerMessage::RoomState{session.rooms.state(key, game_now())}},
                               std::nullopt, now);
        session.send_standings(key, now);
    }
}

// Makes the call on a detached thread of its own; its answer comes back over
// the channel.
void start_call(Session& session, rooms::RankedCall call) {
    try {
        std::thread([caller = session.ranked_caller, call = std::move(call),
                     tx = session.ranked_answers.tx]() mutable {
            common::set_thread_name("ranked-call");
            caller(std::move(call), std::move(tx));
        }).detach();
    } catch (const std::system_error&) {
        common::panic("spawn a ranked call");
    }
}

void step_ranked(Session& session, Instant now) {
    // Answers of earlier calls, in arrival order.
    while (auto answer = session.ranked_answers.rx.try_recv()) {
        if (const auto key = session.rooms.take_answer(*answer)) {
            session.send_room_state(*key, now);
            session.send_standings(*key, now);
        }
    }

    rooms::RankedStep step =
        session.rooms.step_ranked(game_now(), session.official.has_value(), queued_names(session));
    for (const auto& [name, kind] : step.moves) move_driver(session, name, kind, now);
    for (const rooms::RoomKind kind : step.refresh) refresh(session, kind, now);
    // Only an official server with a caller makes calls; others drop them.
    if (!session.official || !session.ranked_caller) return;
    for (rooms::RankedCall& call : step.calls) start_call(session, std::move(call));
}

}  // namespace

void Session::step_rooms(Instant now) {
    stepped_at = now;
    const std::uint64_t now_ms = game_now();
    const std::vector<RoomKey> occupied = occupied_rooms();
    const auto said =
        rooms.step(now_ms, occupied, [this](RoomKey key) { return members_in(clients, members, key); });
    for (const auto& [key, s] : said) {
        if (s.state_changed) send_room_state(key, now);
        if (s.standings_changed) send_standings(key, now);
        for (const std::string& line : s.lines)
            broadcast_room(key, ServerMessage{ServerMessage::Chat{ROOM_VOICE, line}}, std::nullopt, now);
    }
    step_ranked(*this, now);
}

}  // namespace server::session
