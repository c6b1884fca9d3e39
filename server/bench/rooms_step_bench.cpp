// One step of every room of a busy server during a cup: 25 rooms of 40
// drivers (time attack, rounds, teams, cup and ranked-queue copies, five of
// each, the cup rooms each running a knockout) and 200 drivers in the ranked
// queue, rated too far apart to be matched. The session steps the rooms every
// 50 ms; the step's goal is under 1 ms. Each iteration moves the clock 50 ms
// on, within a cycle of 30 s, so the queue is grouped once every 20 steps.

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/race/circuit.hpp"
#include "server/rooms/rooms.hpp"

namespace {

using namespace server::rooms;

constexpr std::uint64_t day = 20000;
constexpr std::uint64_t cup_slot = 19;  // 03:10 UTC, the cup's second slot

struct BusyServer {
    Rooms rooms;
    std::map<RoomKey, std::vector<Member>> seated;
    std::vector<RoomKey> occupied;
    std::set<std::string, std::less<>> queued;
    std::uint64_t start_ms = 0;

    BusyServer() {
        const auto circuit = game::race::circuit::neutral(day, game::race::circuit::tiers());
        rooms.slot = *SlotInfo::make(day, cup_slot, {{day, circuit}, {day + 1, circuit}});
        start_ms = rooms.slot->start_s() * 1000;
        std::uint32_t player = 1;
        for (const RoomKind kind : {RoomKind::TimeAttack, RoomKind::Rounds, RoomKind::Teams, RoomKind::Cup,
                                    RoomKind::RankedQueue}) {
            for (std::uint32_t copy = 0; copy < 5; ++copy) {
                const RoomKey key{kind, copy};
                auto& list = seated[key];
                for (std::uint32_t k = 0; k < 40; ++k, ++player) {
                    list.push_back(Member{"driver " + std::to_string(player), "FI",
                                          game::wire::PlayerId{player}, 40, false, 0, false});
                    // Cup rooms were sat in before the cup.
                    rooms.join(key, list.back().name, list, kind == RoomKind::Cup ? 0 : start_ms);
                    if (kind == RoomKind::RankedQueue) {
                        queued.insert(list.back().name);
                        rooms.ranked.queue.at(list.back().name).rating = Rating{100.0 * player, 1.0};
                        rooms.ranked.queue.at(list.back().name).asked = true;
                    }
                }
                occupied.push_back(key);
            }
        }
        step(start_ms);
    }

    std::size_t step(std::uint64_t now) {
        const auto said = rooms.step(now, occupied, [this](RoomKey key) { return seated.at(key); });
        const RankedStep ranked = rooms.step_ranked(now, false, queued);
        return said.size() + ranked.moves.size();
    }
};

void one_room_step(benchmark::State& state) {
    BusyServer server;
    std::uint64_t tick = 0;
    for (auto _ : state) {
        const std::uint64_t now = server.start_ms + 150000 + (tick++ % 600) * 50;
        benchmark::DoNotOptimize(server.step(now));
    }
    if (server.rooms.ranked.queue.size() != 200 || !server.rooms.cups.at(4).knockout)
        state.SkipWithError("the server is not as busy as it should be");
}
BENCHMARK(one_room_step)->Unit(benchmark::kMicrosecond);

}  // namespace
