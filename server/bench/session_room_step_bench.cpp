// The session's step of all rooms on a busy server: 1000 drivers in 25 rooms
// of 40 (five copies each of time attack, rounds, teams, cup and the ranked
// queue, 200 drivers queued, rated too far apart to be matched), stepped
// every 50 ms as the server loop does, the members' lists built, the rooms'
// records stepped and whatever changed sent. Goal: under 1 ms a step.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "game/race/circuit.hpp"
#include "game/race/clock.hpp"
#include "game/wire/version.hpp"
#include "server/session/session.hpp"

namespace {

using namespace server::session;
using game::wire::messages::ClientMessage;
using game::wire::messages::Mode;

constexpr std::uint32_t PER_MODE = 200;

std::vector<std::uint8_t> framed_message(const ClientMessage& message) {
    auto bytes = game::wire::NetworkSocket::serialize_message(message);
    if (!bytes) throw std::runtime_error(bytes.error().message);
    return std::move(*bytes);
}

// The rotation's slot of the present moment of the game clock.
server::rooms::SlotInfo current_slot() {
    const std::uint64_t now = game::race::clock::current().now_ms();
    const std::uint64_t day = now / 86400000;
    const auto& tiers = game::race::circuit::tiers();
    auto slot = server::rooms::SlotInfo::make(day, now % 86400000 / 600000,
                                              {{day, game::race::circuit::neutral(day, tiers)},
                                               {day + 1, game::race::circuit::neutral(day + 1, tiers)}});
    if (!slot) throw std::runtime_error(slot.error().message);
    return *slot;
}

struct BusySessionServer {
    std::unique_ptr<Session> session;
    Instant now = std::chrono::steady_clock::now();

    BusySessionServer() {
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
        session->limits.max_clients = 5 * PER_MODE;
        session->rooms.slot = current_slot();
        // Drivers on ports nobody listens on: the sends are made, and dropped
        // by the system.
        std::uint32_t n = 0;
        for (const Mode mode : {Mode::TimeAttack, Mode::Rounds, Mode::Teams, Mode::Cup, Mode::Ranked}) {
            for (std::uint32_t i = 0; i < PER_MODE; ++i, ++n) {
                const auto addr =
                    game::wire::SocketAddress::v4({127, 0, 0, 1}, static_cast<std::uint16_t>(40000 + n));
                ClientMessage::Connect hello;
                hello.name = "driver" + std::to_string(n);
                hello.version = game::wire::version_text();
                hello.car = "gt_v10";
                hello.mode = mode;
                session->handle_datagram(framed_message(ClientMessage{hello}), addr, now);
                Client& c = session->clients.at(addr);
                c.budget.acknowledged = true;
                session->handle_datagram(
                    framed_message(ClientMessage{ClientMessage::TrackLoaded{session->track_hash}}), addr,
                    now);
            }
        }
        double mu = 0.0;
        for (auto& [name, queued] : session->rooms.ranked.queue) {
            queued.rating = server::rooms::Rating{mu += 100.0, 1.0};
            queued.asked = true;
        }
        clear_pending();
    }

    void clear_pending() {
        for (auto& [addr, c] : session->clients) c.pending.clear();
    }
};

void BM_SessionRoomStep1000Drivers(benchmark::State& state) {
    BusySessionServer server;
    if (server.session->members.size() != 25 || server.session->rooms.ranked.queue.size() != PER_MODE)
        state.SkipWithError("the server is not as busy as it should be");
    std::uint32_t steps = 0;
    for (auto _ : state) {
        server.now += std::chrono::milliseconds(50);
        server.session->step_rooms(server.now);
        if (++steps % 64 == 0) {
            state.PauseTiming();
            server.clear_pending();
            state.ResumeTiming();
        }
    }
    if (!server.session->rooms.ranked.matches.empty()) state.SkipWithError("drivers were matched");
}
BENCHMARK(BM_SessionRoomStep1000Drivers)->Unit(benchmark::kMicrosecond);

}  // namespace
