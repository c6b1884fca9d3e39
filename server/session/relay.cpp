#include "server/session/relay.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/wire/messages/frame_caps.hpp"
#include "game/wire/network_socket.hpp"

namespace server::session {
namespace {

using game::wire::encoded_size;
using game::wire::messages::InputRelay;
using game::wire::messages::InputsHeld;
using game::wire::messages::RELAY_BUDGET_BYTES;
using game::wire::messages::ServerMessage;

// One driver's relays that continue each other become one, so that the run
// coding of equal inputs works across what arrived in separate messages.
std::vector<InputRelay> joined(std::vector<InputRelay> relays) {
    std::stable_sort(relays.begin(), relays.end(),
                     [](const InputRelay& a, const InputRelay& b) { return a.player < b.player; });
    std::vector<InputRelay> out;
    for (InputRelay& relay : relays) {
        if (!out.empty()) {
            InputRelay& last = out.back();
            if (last.player == relay.player && last.run == relay.run &&
                std::uint64_t(last.first_tick) + last.inputs.size() == relay.first_tick) {
                last.inputs.insert(last.inputs.end(), relay.inputs.begin(), relay.inputs.end());
                continue;
            }
        }
        out.push_back(std::move(relay));
    }
    return out;
}

}  // namespace

std::uint64_t relay_size(const InputRelay& relay) {
    // The run coding's runs, counted without building them: a run ends where
    // the input changes or at its longest.
    std::uint64_t runs = 0;
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < relay.inputs.size(); ++i) {
        if (i == 0 || relay.inputs[i] != relay.inputs[i - 1] ||
            length == game::wire::messages::MAX_RUN_FRAMES) {
            ++runs;
            length = 0;
        }
        ++length;
    }
    return game::wire::messages::INPUT_RELAY_BYTES + game::wire::messages::FRAME_RUN_BYTES * runs;
}

std::vector<DatagramBytes> relay_datagrams(std::vector<InputRelay> relays, std::optional<InputsHeld> ack) {
    std::vector<DatagramBytes> out;
    if (relays.empty()) return out;

    const std::uint64_t frame = encoded_size(ServerMessage{ServerMessage::Relay{{}, InputsHeld{}}});
    const std::uint64_t empty_relay = encoded_size(InputRelay{});
    const std::uint64_t one_run = encoded_size(InputRelay{{}, 0, 0, {game::wire::WireInput{}}}) - empty_relay;
    // Inputs per piece when no two consecutive inputs are equal: every piece
    // fits, whatever its inputs.
    const std::uint64_t per_piece = (RELAY_BUDGET_BYTES - frame - empty_relay) / one_run;
    if (per_piece == 0) common::panic("chunk size must be non-zero");

    // Each piece with its encoded size, measured once.
    std::vector<std::pair<InputRelay, std::uint64_t>> pieces;
    for (InputRelay& relay : joined(std::move(relays))) {
        const std::uint64_t size = relay_size(relay);
        if (size + frame <= RELAY_BUDGET_BYTES) {
            pieces.emplace_back(std::move(relay), size);
            continue;
        }
        for (std::size_t start = 0; start < relay.inputs.size(); start += per_piece) {
            const std::size_t end = std::min<std::size_t>(relay.inputs.size(), start + per_piece);
            InputRelay piece{
                relay.player, relay.run, static_cast<std::uint32_t>(relay.first_tick + start),
                std::vector<game::wire::WireInput>(relay.inputs.begin() + start, relay.inputs.begin() + end)};
            const std::uint64_t piece_size = relay_size(piece);
            pieces.emplace_back(std::move(piece), piece_size);
        }
    }

    std::vector<std::vector<InputRelay>> groups(1);
    std::uint64_t running = frame;
    for (auto& [piece, size] : pieces) {
        if (size + frame > RELAY_BUDGET_BYTES) {
            common::panic(
                fmt::format("one item of {} bytes does not fit a datagram of {} beside {} of its message",
                            size, RELAY_BUDGET_BYTES, frame));
        }
        if (running + size > RELAY_BUDGET_BYTES) {
            groups.emplace_back();
            running = frame;
        }
        groups.back().push_back(std::move(piece));
        running += size;
    }

    for (std::size_t i = 0; i < groups.size(); ++i) {
        out.push_back(
            datagram(ServerMessage{ServerMessage::Relay{std::move(groups[i]), i == 0 ? ack : std::nullopt}}));
    }
    return out;
}

DatagramBytes datagram(const ServerMessage& message) {
    auto bytes = game::wire::NetworkSocket::serialize_message(message);
    if (!bytes) common::panic("a message the server builds serializes");
    if (bytes->size() > DATAGRAM_LIMIT) {
        common::panic(fmt::format("a datagram of {} bytes was built, over the {} a datagram may take",
                                  bytes->size(), DATAGRAM_LIMIT));
    }
    return std::move(*bytes);
}

}  // namespace server::session
