// Encoding and decoding the two busiest messages: a client's `Inputs` (every
// tenth tick from every driver) and the server's relay datagram (every 100 ms
// to every follower). Each round trip is the message layer plus the datagram
// framing; the framing alone on the same bytes is the baseline.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "game/wire/datagram.hpp"
#include "game/wire/messages/client_message.hpp"
#include "game/wire/messages/server_message.hpp"
#include "game/wire/network_socket.hpp"

namespace {

using namespace game::wire;
using namespace game::wire::messages;

// Driving inputs: steering drifts every few ticks, pedals hold for a while.
std::vector<WireInput> driving(std::size_t n, std::uint32_t start) {
    std::vector<WireInput> out;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t t = start + static_cast<std::uint32_t>(i);
        out.push_back(WireInput{{static_cast<std::uint8_t>(t / 3), 0,
                                 static_cast<std::uint8_t>(t / 40 % 2 ? 255 : 0), 0, 0, 0, 0}});
    }
    return out;
}

ClientMessage inputs_message() {
    return {ClientMessage::Inputs{4, 6400, driving(64, 6400), {{4, 6400, 0x9e3779b97f4a7c15}}, 52000}};
}

// A relay datagram as the flush fills it: pieces of three followed drivers.
ServerMessage relay_message() {
    ServerMessage::Relay relay;
    for (std::uint32_t p = 0; p < 3; ++p)
        relay.relays.push_back(InputRelay{PlayerId{p}, 2, 900, driving(100, 900 * p)});
    relay.ack = InputsHeld{4, 6464};
    return {relay};
}

template <class Message, class Decode>
void round_trip(benchmark::State& state, const Message& message, Decode&& decode) {
    for (auto _ : state) {
        auto datagram = NetworkSocket::serialize_message(message);
        auto bytes = unframe_message(*datagram);
        auto back = decode(*bytes);
        benchmark::DoNotOptimize(back);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["encoded_bytes"] = static_cast<double>(encoded_size(message));
}

template <class Message>
void framing_only(benchmark::State& state, const Message& message) {
    Writer w;
    encode(w, message);
    const std::vector<std::uint8_t> encoded = std::move(w).take();
    for (auto _ : state) {
        auto datagram = frame_message(encoded);
        auto bytes = unframe_message(*datagram);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_InputsRoundTrip(benchmark::State& state) {
    round_trip(state, inputs_message(), decode_client_message);
}
void BM_InputsFramingOnly(benchmark::State& state) {
    framing_only(state, inputs_message());
}
void BM_RelayDatagramRoundTrip(benchmark::State& state) {
    round_trip(state, relay_message(), decode_server_message);
}
void BM_RelayDatagramFramingOnly(benchmark::State& state) {
    framing_only(state, relay_message());
}

BENCHMARK(BM_InputsRoundTrip);
BENCHMARK(BM_InputsFramingOnly);
BENCHMARK(BM_RelayDatagramRoundTrip);
BENCHMARK(BM_RelayDatagramFramingOnly);

}  // namespace
