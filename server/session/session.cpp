#include "server/session/session.hpp"

#include <algorithm>

#include "common/line_limiter.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/wire/messages/frame_caps.hpp"

namespace server::session {
namespace {

constexpr std::string_view SESSION_LOG_TARGET = "server::session";

}  // namespace

game::wire::messages::PlayerInfo Client::info() const {
    return game::wire::messages::PlayerInfo{id, name, car, flag, best, car_style};
}

Session::Session(game::wire::NetworkSocket socket_, std::string server_name_, LoadedTrack served,
                 std::optional<game::wire::net_sim::NetSim> net_sim_, Instant now)
    : Session(std::move(socket_), std::move(server_name_), std::move(served), std::move(net_sim_), now,
              channel<TicketAnswer>(), channel<rooms::RankedAnswer>()) {}

Session::Session(game::wire::NetworkSocket socket_, std::string server_name_, LoadedTrack served,
                 std::optional<game::wire::net_sim::NetSim> net_sim_, Instant now,
                 std::pair<Sender<TicketAnswer>, Receiver<TicketAnswer>> tickets,
                 std::pair<Sender<rooms::RankedAnswer>, Receiver<rooms::RankedAnswer>> ranked)
    : socket(std::move(socket_)),
      track(std::move(served.track)),
      track_name(std::move(served.key)),
      server_name(std::move(server_name_)),
      net_sim(std::move(net_sim_)),
      verification(official::start_verify_thread()),
      ticket_tx(std::move(tickets.first)),
      ticket_rx(std::move(tickets.second)),
      ranked_tx(std::move(ranked.first)),
      ranked_rx(std::move(ranked.second)),
      logged_at(now),
      standings_at(now),
      stepped_at(now),
      board_due(now),
      track_size(served.size) {
    if (!track) common::panic("a session starts with a track");
    track_hash = track->drive_hash;
    ladder = ladder::Ladder::load(track->name, track_hash);
    ladder_track = track->name;
    common::log::info(SESSION_LOG_TARGET, "ladder for '{}': {} drivers",
                      common::log::outside_text(track->name), ladder.drivers());
}

std::vector<rooms::Member> members_in(const Clients& clients, const MemberLists& members,
                                      const RoomKey& key) {
    std::vector<rooms::Member> out;
    const auto room = members.find(key);
    if (room == members.end()) return out;
    out.reserve(room->second.size());
    for (const SocketAddress& addr : room->second) {
        const auto found = clients.find(addr);
        if (found == clients.end()) common::panic("a connection listed in a room is connected");
        const Client& c = found->second;
        rooms::Member m;
        m.name = c.name;
        m.flag = c.flag;
        m.player = c.id;
        m.ping = c.ping_ms;
        m.loading = !c.playing;
        m.run = c.run && c.run->claim && c.run->accepted ? 1 : 0;
        m.live = c.run && c.run->claim && !c.run->accepted && !c.run->settled;
        out.push_back(std::move(m));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const rooms::Member& a, const rooms::Member& b) { return a.player < b.player; });
    return out;
}

ServerMessage board_message(const TrackBoard& board) {
    using game::wire::encoded_size;
    ServerMessage::Board message{board.track, {}};
    // The rows come in the records service's order, best first: keep the
    // leading ones that fit one datagram's budget.
    std::uint64_t size = encoded_size(ServerMessage{message});
    for (const auto& row : board.rows) {
        const std::uint64_t row_size = game::wire::encoded_size(row);
        if (size + row_size > game::wire::messages::RELAY_BUDGET_BYTES) break;
        message.rows.push_back(row);
        size += row_size;
    }
    return ServerMessage{std::move(message)};
}

}  // namespace server::session
