// The loop's periodic sends to every client: the relay flush and the rooms'
// progress.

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

void Session::flush_due_relays(Instant now) {
    for (auto& [addr, c] : clients) {
        if (now - c.relayed_at < RELAY_EVERY) continue;
        // The next flush keeps to the client's own grid; a loop held up
        // for whole periods skips them rather than sending twice.
        c.relayed_at += RELAY_EVERY;
        if (now - c.relayed_at >= RELAY_EVERY) c.relayed_at = now - (now - c.relayed_at) % RELAY_EVERY;
        flush_relays_of(addr, c);
    }
}

void Session::send_progress() {
    using game::wire::messages::ProgressEntry;
    const std::uint64_t base = game::wire::encoded_size(ServerMessage{ServerMessage::Progress{{}, true}});
    const std::uint64_t row = game::wire::messages::PROGRESS_ENTRY_BYTES;
    if (base + row > game::wire::messages::RELAY_BUDGET_BYTES) {
        common::panic(
            fmt::format("one item of {} bytes does not fit a datagram of {} beside {} of its message", row,
                        game::wire::messages::RELAY_BUDGET_BYTES, base));
    }
    for (const auto& [key, list] : members) {
        std::vector<ProgressEntry> rows;
        for (const auto& addr : list) {
            const auto c = clients.find(addr);
            if (c == clients.end())
                common::panic(fmt::format("{} is listed in {} and not connected", addr, key));
            if (c->second.progress) rows.push_back(ProgressEntry{c->second.id, *c->second.progress});
        }
        if (rows.empty()) continue;
        std::vector<DatagramBytes> datagrams;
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
        for (const auto& addr : list) {
            if (!clients.at(addr).playing) continue;
            for (const auto& bytes : datagrams) send_bytes(addr, bytes);
        }
    }
}

}  // namespace server::session
