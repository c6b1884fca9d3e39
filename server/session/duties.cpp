// The loop's periodic sends to every client: the relay flush and the rooms'
// progress.

#include <map>
#include <utility>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/wire/messages/frame_caps.hpp"
#include "server/session/relay.hpp"
#include "server/session/session.hpp"

namespace server::session {

void Session::flush_relays_of(const SocketAddress& addr, Client& c) {
    auto ack = std::exchange(c.inputs_ack, std::nullopt);
    if (!c.relays.empty()) {
        for (const auto& bytes : relay_datagrams(std::exchange(c.relays, {}), ack)) send_bytes(addr, bytes);
    } else if (ack) {
        send_plain(addr, ServerMessage{ServerMessage::InputsReceived{*ack}});
    }
}

void Session::flush_relays() {
    for (auto& [addr, c] : clients) flush_relays_of(addr, c);
}

namespace {

// Whether the client's next instant on its grid has come; if so the grid
// moves on. A loop held up for whole periods skips them rather than
// sending twice.
bool due_on_grid(Instant& mark, Instant now, std::chrono::milliseconds every) {
    if (now - mark < every) return false;
    mark += every;
    if (now - mark >= every) mark = now - (now - mark) % every;
    return true;
}

}  // namespace

void Session::flush_due_relays(Instant now) {
    for (auto& [addr, c] : clients) {
        if (due_on_grid(c.relayed_at, now, RELAY_EVERY)) flush_relays_of(addr, c);
    }
}

std::vector<DatagramBytes> Session::progress_datagrams(const RoomKey& key,
                                                       const std::vector<SocketAddress>& list) const {
    using game::wire::messages::ProgressEntry;
    const std::uint64_t base = game::wire::encoded_size(ServerMessage{ServerMessage::Progress{{}, true}});
    const std::uint64_t row = game::wire::messages::PROGRESS_ENTRY_BYTES;
    if (base + row > game::wire::messages::RELAY_BUDGET_BYTES) {
        common::panic(
            fmt::format("one item of {} bytes does not fit a datagram of {} beside {} of its message", row,
                        game::wire::messages::RELAY_BUDGET_BYTES, base));
    }
    std::vector<ProgressEntry> rows;
    for (const auto& addr : list) {
        const auto c = clients.find(addr);
        if (c == clients.end()) common::panic(fmt::format("{} is listed in {} and not connected", addr, key));
        if (c->second.progress) rows.push_back(ProgressEntry{c->second.id, *c->second.progress});
    }
    std::vector<DatagramBytes> datagrams;
    if (rows.empty()) return datagrams;
    ServerMessage::Progress message{{}, true};
    std::uint64_t size = base;
    for (const auto& entry : rows) {
        if (size + row > game::wire::messages::RELAY_BUDGET_BYTES) {
            datagrams.push_back(datagram(ServerMessage{std::move(message)}));
            message = ServerMessage::Progress{{}, false};
            size = base;
        }
        message.cars.push_back(entry);
        size += row;
    }
    datagrams.push_back(datagram(ServerMessage{std::move(message)}));
    return datagrams;
}

void Session::send_progress() {
    for (const auto& [key, list] : members) {
        const auto datagrams = progress_datagrams(key, list);
        for (const auto& addr : list) {
            if (!clients.at(addr).playing) continue;
            for (const auto& bytes : datagrams) send_bytes(addr, bytes);
        }
    }
}

void Session::send_due_progress(Instant now) {
    // A room's datagrams are built once a turn, for the few members whose
    // turn it is.
    std::map<RoomKey, std::vector<DatagramBytes>> built;
    for (auto& [addr, c] : clients) {
        if (!due_on_grid(c.progressed_at, now, PROGRESS_EVERY) || !c.playing) continue;
        auto room = built.find(c.room);
        if (room == built.end()) {
            const auto list = members.find(c.room);
            if (list == members.end())
                common::panic(fmt::format("{} sits in {}, which lists nobody", addr, c.room));
            room = built.emplace(c.room, progress_datagrams(c.room, list->second)).first;
        }
        for (const auto& bytes : room->second) send_bytes(addr, bytes);
    }
}

void Session::send_due_standings(Instant now) {
    for (const RoomKey& key : std::exchange(standings_due, {})) send_standings(key, now);
}

}  // namespace server::session
