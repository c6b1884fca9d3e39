// What taking in a busy room's relays costs the room link: 1,000 relay
// datagrams waiting in the link's inbox, taken by `receive_all`, against
// unframing and decoding the same bytes by hand. The goal is `receive_all`
// at most 1.3 times the bare decoding, both measured in the same run.
//
// Sending and the reader thread's work are outside the timing: each round
// sends the datagrams from a stand-in server on the loopback, waits for the
// reader to file them, then times the one call.

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "client/net/network_client.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/network_socket.hpp"

namespace {

using SM = game::wire::messages::ServerMessage;
using CM = game::wire::messages::ClientMessage;

constexpr std::size_t DATAGRAMS = 1000;
constexpr std::size_t INPUTS_PER_RELAY = 10;  // 50 ms of one driver's inputs

// Relays of three drivers, each carrying the next ten ticks of its run.
std::vector<std::vector<std::uint8_t>> relay_datagrams() {
    std::vector<std::vector<std::uint8_t>> out;
    for (std::size_t i = 0; i < DATAGRAMS; ++i) {
        game::wire::messages::InputRelay relay;
        relay.player = game::wire::PlayerId{static_cast<std::uint32_t>(2 + i % 3)};
        relay.run = 1;
        relay.first_tick = static_cast<std::uint32_t>((i / 3) * INPUTS_PER_RELAY);
        for (std::size_t t = 0; t < INPUTS_PER_RELAY; ++t) {
            game::wire::WireInput input;
            for (std::size_t b = 0; b < input.bytes.size(); ++b)
                input.bytes[b] = static_cast<std::uint8_t>((i * 37 + t * 11 + b * 5) % 256);
            relay.inputs.push_back(input);
        }
        auto bytes = game::wire::NetworkSocket::serialize_message(SM{SM::Relay{{relay}, std::nullopt}});
        if (!bytes) throw std::runtime_error(bytes.error().message);
        out.push_back(std::move(*bytes));
    }
    return out;
}

const std::vector<std::vector<std::uint8_t>>& datagrams() {
    static const std::vector<std::vector<std::uint8_t>> bytes = relay_datagrams();
    return bytes;
}

void BM_UnframeAndDecode(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t decoded = 0;
        for (const auto& bytes : datagrams()) {
            auto plain = game::wire::unframe_message(bytes);
            if (!plain) continue;
            auto message = game::wire::messages::decode_server_message(*plain);
            decoded += message.has_value();
            benchmark::DoNotOptimize(message);
        }
        if (decoded != DATAGRAMS) state.SkipWithError("a relay datagram did not decode");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * DATAGRAMS);
}
BENCHMARK(BM_UnframeAndDecode)->Unit(benchmark::kMicrosecond);

void BM_ReceiveAll(benchmark::State& state) {
    auto server = game::wire::NetworkSocket::bind("127.0.0.1:0");
    if (!server) {
        state.SkipWithError(server.error().message.c_str());
        return;
    }
    auto link = client::net::NetworkClient::connect(*server->local_address());
    if (!link) {
        state.SkipWithError(link.error().message.c_str());
        return;
    }
    // The link's first ping tells the stand-in where the link listens.
    link->tick(1.0f / 120.0f);
    std::optional<game::wire::SocketAddress> client;
    for (int i = 0; i < 5000 && !client; ++i) {
        if (auto got = server->recv_bytes(); got && *got) client = (*got)->from;
        if (!client) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!client) {
        state.SkipWithError("the link never reached the stand-in server");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Sent 25 at a time, so the link's socket buffer never overflows.
        for (std::size_t i = 0; i < DATAGRAMS; ++i) {
            if (!server->send_bytes_to(datagrams()[i], *client)) state.SkipWithError("a send failed");
            if (i % 25 == 24) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state.ResumeTiming();
        std::vector<SM> got = link->receive_all();
        benchmark::DoNotOptimize(got);
        if (got.size() != DATAGRAMS) {
            const std::string why = fmt::format("the reader had filed {} of the {} datagrams before the call",
                                                got.size(), DATAGRAMS);
            state.SkipWithError(why.c_str());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * DATAGRAMS);
}
BENCHMARK(BM_ReceiveAll)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
