// One second of a full server's input traffic: 200 drivers in rooms of 40,
// each following 12 room mates and sending 20 Inputs a second (10 ticks
// each), dispatched by the session, with the ten relay flushes and two
// progress passes of that second. Goal: well under 100 ms on one core.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "game/wire/version.hpp"
#include "server/session/session.hpp"

namespace {

using namespace server::session;
using game::wire::messages::ClientMessage;

constexpr std::uint32_t DRIVERS = 200;
constexpr std::uint32_t ROOM = 40;
constexpr std::uint32_t FOLLOWS = 12;
constexpr std::uint32_t MESSAGES_PER_SECOND = 20;
constexpr std::uint32_t TICKS_PER_MESSAGE = 10;

std::vector<std::uint8_t> framed(const ClientMessage& message) {
    auto bytes = game::wire::NetworkSocket::serialize_message(message);
    if (!bytes) throw std::runtime_error(bytes.error().message);
    return std::move(*bytes);
}

game::wire::WireInput input_at(std::uint32_t driver, std::uint32_t tick) {
    game::wire::WireInput input;
    input.bytes[0] = static_cast<std::uint8_t>(tick * 31 + driver);
    input.bytes[1] = static_cast<std::uint8_t>(tick / 8);
    input.bytes[2] = static_cast<std::uint8_t>(tick % 3 == 0 ? 255 : 0);
    return input;
}

struct FullServer {
    std::unique_ptr<Session> session;
    std::vector<game::wire::SocketAddress> drivers;
    std::vector<game::wire::NetworkSocket> sockets;  // the drivers' ends, drained between seconds
    Instant now = std::chrono::steady_clock::now();
    std::uint32_t second = 0;

    FullServer() {
        const std::filesystem::path map =
            std::filesystem::path(VELARKIN_SOURCE_DIR) / "data/maps/test_loop/map.glb";
        auto track = game::track::Track::load(map);
        if (!track) throw std::runtime_error(track.error().message);
        auto socket = game::wire::NetworkSocket::bind("127.0.0.1:0");
        if (!socket) throw std::runtime_error(socket.error().message);
        session = std::make_unique<Session>(
            std::move(*socket), "Bench",
            LoadedTrack{std::make_shared<const game::track::Track>(std::move(*track)), map.string(),
                        std::filesystem::file_size(map)},
            std::nullopt, now);
        // Drivers on ports nobody listens on: the sends are made, and dropped
        // by the system.
        for (std::uint32_t i = 0; i < DRIVERS; ++i) {
            const auto addr =
                game::wire::SocketAddress::v4({127, 0, 0, 1}, static_cast<std::uint16_t>(40000 + i));
            drivers.push_back(addr);
            ClientMessage::Connect hello;
            hello.name = "driver" + std::to_string(i);
            hello.version = game::wire::version_text();
            hello.car = "gt_v10";
            session->handle_datagram(framed(ClientMessage{hello}), addr, now);
            Client& c = session->clients.at(addr);
            c.budget.acknowledged = true;
            c.pending.clear();
            session->handle_datagram(framed(ClientMessage{ClientMessage::TrackLoaded{session->track_hash}}),
                                     addr, now);
        }
        for (std::uint32_t i = 0; i < DRIVERS; ++i) {
            const std::uint32_t room_start = i / ROOM * ROOM;
            ClientMessage::Follow follow;
            for (std::uint32_t k = 1; k <= FOLLOWS; ++k)
                follow.players.push_back(game::wire::PlayerId{room_start + (i - room_start + k) % ROOM + 1});
            session->handle_datagram(framed(ClientMessage{follow}), drivers[i], now);
        }
        for (auto& [addr, c] : session->clients) c.pending.clear();
    }

    void drain() {
        for (const auto& socket : sockets) {
            while (true) {
                auto got = socket.recv_bytes();
                if (!got || !*got) break;
            }
        }
    }

    // The datagrams of one second, made before the clock starts.
    std::vector<std::vector<std::vector<std::uint8_t>>> next_second() {
        std::vector<std::vector<std::vector<std::uint8_t>>> by_message(MESSAGES_PER_SECOND);
        for (std::uint32_t m = 0; m < MESSAGES_PER_SECOND; ++m) {
            const std::uint32_t first = (second * MESSAGES_PER_SECOND + m) * TICKS_PER_MESSAGE;
            for (std::uint32_t i = 0; i < DRIVERS; ++i) {
                ClientMessage::Inputs inputs;
                inputs.run = 1;
                inputs.first_tick = first;
                for (std::uint32_t t = first; t < first + TICKS_PER_MESSAGE; ++t)
                    inputs.frames.push_back(input_at(i, t));
                inputs.progress = first;
                by_message[m].push_back(framed(ClientMessage{inputs}));
            }
        }
        ++second;
        return by_message;
    }
};

void BM_SecondOfInputs200Drivers(benchmark::State& state) {
    FullServer server;
    for (auto _ : state) {
        state.PauseTiming();
        server.drain();
        auto datagrams = server.next_second();
        state.ResumeTiming();
        for (std::uint32_t m = 0; m < MESSAGES_PER_SECOND; ++m) {
            server.now += std::chrono::milliseconds(50);
            for (std::uint32_t i = 0; i < DRIVERS; ++i)
                server.session->handle_datagram(std::move(datagrams[m][i]), server.drivers[i], server.now);
            if (m % 2 == 1) server.session->flush_relays();
            if (m % 10 == 9) server.session->send_progress();
        }
    }
    state.counters["inputs_per_second"] = DRIVERS * MESSAGES_PER_SECOND;
}
BENCHMARK(BM_SecondOfInputs200Drivers)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
