// What taking in a busy room's relays costs the room link: 1,000 relay
// datagrams waiting in the link's inbox, taken by `receive_all`, against
// unframing and decoding the same bytes by hand into a list of the same
// messages. The goal is `receive_all` at most 1.3 times the bare decoding,
// both measured in the same run.
//
// Both sides run the same rounds: the test server on the loopback sends
// the 1,000 datagrams and the round waits, untimed, until the link's reader
// has filed them all. Only then is the clock started, for `receive_all` on
// one side and for the decoding on the other; each builds a fresh list of
// the messages, reserved once, and lets it go inside the timing. So the two
// differ only by what the link adds to the decoding: the inbox hand-over,
// acks, pongs and repeats.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "client/net/network_client.hpp"
#include "common/error.hpp"
#include "game/wire/datagram.hpp"
#include "game/wire/network_socket.hpp"

namespace {

using SM = game::wire::messages::ServerMessage;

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

// A test server on the loopback and a link to it, its address learnt
// from the link's first ping.
struct Room {
    game::wire::NetworkSocket server;
    client::net::NetworkClient link;
    game::wire::SocketAddress client;
};

common::Result<Room> open_room() {
    auto server = game::wire::NetworkSocket::bind("127.0.0.1:0");
    if (!server) return std::unexpected(server.error());
    auto link = client::net::NetworkClient::connect(*server->local_address());
    if (!link) return std::unexpected(link.error());
    link->tick(1.0f / 120.0f);
    for (int i = 0; i < 5000; ++i) {
        if (auto got = server->recv_bytes(); got && *got)
            return Room{std::move(*server), std::move(*link), (*got)->from};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return common::fail("the link never reached the test server");
}

// One round's untimed part: whatever the link still holds is taken, then the
// datagrams are sent a batch at a time, each batch filed by the reader
// before the next goes, so the link's socket buffer never overflows. An
// error text when the reader stalls for five seconds.
std::optional<std::string> send_round(Room& room) {
    room.link.receive_all();
    constexpr std::size_t BATCH = 50;
    for (std::size_t sent = 0; sent < DATAGRAMS;) {
        const std::size_t end = std::min(sent + BATCH, DATAGRAMS);
        for (; sent < end; ++sent)
            if (!room.server.send_bytes_to(datagrams()[sent], room.client)) return "a send failed";
        for (int wait = 0; room.link.waiting_count() < sent; ++wait) {
            if (wait == 50'000)
                return fmt::format("the reader had filed {} of {} datagrams after five seconds",
                                   room.link.waiting_count(), sent);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    return std::nullopt;
}

// The bare decoding, into a list as `receive_all` builds its own.
std::vector<SM> unframe_and_decode(const std::vector<std::vector<std::uint8_t>>& all) {
    std::vector<SM> out;
    out.reserve(all.size());
    for (const auto& bytes : all) {
        auto plain = game::wire::unframe_message(bytes);
        if (!plain) continue;
        auto message = game::wire::messages::decode_server_message(*plain);
        if (message) out.push_back(std::move(*message));
    }
    return out;
}

template <class Work>
void run_rounds(benchmark::State& state, Work work) {
    auto room = open_room();
    if (!room) {
        state.SkipWithError(room.error().message.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (const auto failed = send_round(*room)) {
            state.SkipWithError(failed->c_str());
            break;
        }
        state.ResumeTiming();
        const std::size_t got = work(*room);
        if (got != DATAGRAMS) {
            const std::string why = fmt::format("{} of the {} datagrams became messages", got, DATAGRAMS);
            state.SkipWithError(why.c_str());
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * DATAGRAMS);
}

void BM_UnframeAndDecode(benchmark::State& state) {
    run_rounds(state, [](Room&) {
        std::vector<SM> got = unframe_and_decode(datagrams());
        benchmark::DoNotOptimize(got.data());
        return got.size();
    });
}
BENCHMARK(BM_UnframeAndDecode)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_ReceiveAll(benchmark::State& state) {
    run_rounds(state, [](Room& room) {
        std::vector<SM> got = room.link.receive_all();
        benchmark::DoNotOptimize(got.data());
        return got.size();
    });
}
BENCHMARK(BM_ReceiveAll)->Unit(benchmark::kMicrosecond)->Iterations(200);

}  // namespace
