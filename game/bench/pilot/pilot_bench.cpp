// The pilot's costs on test_loop. Learning the map at four threads against
// one (the goal: at most 0.35 of the one-thread time), and one tick of the
// scripted driver against the race step it feeds (the goal: at most half).
// Both pairs are measured in the same run; compare their times.

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <chrono>
#include <string>

#include "game/pilot/drive.hpp"
#include "game/race/tick.hpp"
#include "game/tests/sim/car/step/test_loop_drive.hpp"

namespace game::pilot {
namespace {

const std::vector<RouteGuide>& routes() {
    static const std::vector<RouteGuide> found = [] {
        auto r = routes_beside_map(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop");
        return std::move(**r);
    }();
    return found;
}

void BM_LearnTestLoop(benchmark::State& bench) {
    const auto& track = sim::car::step::testing::test_loop();
    const auto params = sim::car::CarParams::gt_v10();
    tbb::task_arena arena(static_cast<int>(bench.range(0)));
    for (auto _ : bench) {
        auto learned = arena.execute([&] { return learn_map(routes(), track, params); });
        benchmark::DoNotOptimize(learned);
    }
}
BENCHMARK(BM_LearnTestLoop)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The kept line of test_loop, read and skilled once.
const Line& plain_line() {
    static const Line line = [] {
        const auto& track = sim::car::step::testing::test_loop();
        const auto params = sim::car::CarParams::gt_v10();
        Line read = routes()[0].line;
        (void)Line::read_road(read, track, params);
        return *Line::skilled(read, track, params, Skill{});
    }();
    return line;
}

// One whole lap per iteration, timing only the driver's part of each tick
// or only the race step's (manual time, read round each part).
void lap(benchmark::State& bench, bool time_the_driver) {
    using clock = std::chrono::steady_clock;
    const auto& track = sim::car::step::testing::test_loop();
    const auto params = sim::car::CarParams::gt_v10();
    const Line& line = plain_line();
    std::uint64_t ticks = 0;
    for (auto _ : bench) {
        race::RunState run = race::RunState::at_start(params, track);
        Pilot pilot;
        clock::duration spent{};
        while (run.phase != race::Phase::Finished && run.ticks < 40000) {
            sim::Controls controls;
            const auto t0 = clock::now();
            pilot.drive(controls, line, params, run);
            const auto input = controls.to_wire().decode();
            const auto t1 = clock::now();
            race::tick(params, track, run, input);
            const auto t2 = clock::now();
            spent += time_the_driver ? t1 - t0 : t2 - t1;
            ++ticks;
        }
        bench.SetIterationTime(std::chrono::duration<double>(spent).count());
    }
    bench.counters["ticks_per_s"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}

void BM_PilotDriveTicks(benchmark::State& bench) {
    lap(bench, true);
}
void BM_RaceTickTicks(benchmark::State& bench) {
    lap(bench, false);
}
BENCHMARK(BM_PilotDriveTicks)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RaceTickTicks)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace game::pilot
