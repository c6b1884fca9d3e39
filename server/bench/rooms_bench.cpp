// The standings of a full teams room at the end of a slot of the shortest
// races: 40 members, 36 races counted, each entered by all and finished by
// most. The standings are rebuilt from the races every time a room's
// standings are sent; the goal is under 0.2 ms.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "game/race/slot_plan.hpp"
#include "server/rooms/rooms.hpp"

namespace {

using namespace server::rooms;

struct FullRoom {
    Rooms rooms;
    std::vector<Member> members;
    RoomKey key{RoomKind::Teams, 0};
    std::uint64_t now = 0;

    FullRoom() {
        SlotInfo slot;
        slot.track = "bench";
        slot.day = 20000;
        slot.slot = 13;
        slot.author_ms = 0;
        slot.plan = game::race::modes::slot_plan(0);
        rooms.slot = slot;
        const std::uint64_t start = slot.start_s() * 1000;

        for (std::uint32_t k = 0; k < 40; ++k) {
            members.push_back(Member{"driver " + std::to_string(k), "FI", game::wire::PlayerId{k + 1}, 40,
                                     false, 0, false});
            rooms.join(key, members.back().name, members, start);
        }
        Rounds& room = rooms.teams.at(0);
        const auto everyone = [this] { return members; };
        for (std::size_t i = 0; i < slot.plan.size(); ++i) {
            const auto race = slot.plan[i].offset(start);
            room.step(slot, race.grid, everyone);
            room.step(slot, race.go, everyone);
            // Four drivers of each race do not finish; times vary by race.
            for (std::uint32_t k = 0; k < 36; ++k) {
                const std::uint64_t units = 100000 + ((k * 7919 + i * 104729) % 5000);
                room.finish(FinishedRun{members[(k + i) % 40].name, game::race::RaceTime{units}, race.go,
                                        race.results});
            }
            room.step(slot, race.results, everyone);
        }
        now = slot.plan.back().offset(start).results + 1000;
    }
};

void standings_of_a_full_teams_room(benchmark::State& state) {
    const FullRoom full;
    const auto standings = full.rooms.standings(full.key, full.members, full.now);
    if (standings.rows.size() != 40 || standings.teams.size() != 2)
        state.SkipWithError("the room is not full");
    for (auto _ : state) benchmark::DoNotOptimize(full.rooms.standings(full.key, full.members, full.now));
}
BENCHMARK(standings_of_a_full_teams_room)->Unit(benchmark::kMicrosecond);

}  // namespace
