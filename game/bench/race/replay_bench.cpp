// Re-driving the golden replay (one lap of test_loop, 4 831 ticks with the
// countdown) on one core: how many whole runs the server's check of claimed
// runs, or the client's ghosts, get through per second.

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include "game/race/replay/replay.hpp"
#include "game/race/run_state.hpp"
#include "game/tests/race/golden_race.hpp"

namespace game::race {
namespace {

void BM_ReDriveGoldenReplay(benchmark::State& bench) {
    const sim::car::CarParams params = sim::car::CarParams::gt_v10();
    const track::Track& track = golden::test_loop();
    Replay replay;
    replay.track = track.name;
    replay.track_hash = track.drive_hash;
    replay.inputs = golden::golden_inputs();
    tbb::task_arena one(1);
    std::size_t runs = 0;
    for (auto _ : bench) {
        one.execute([&] {
            RunState run = replay.simulate(params, track);
            benchmark::DoNotOptimize(run);
        });
        ++runs;
    }
    bench.counters["runs_per_s"] = benchmark::Counter(static_cast<double>(runs), benchmark::Counter::kIsRate);
    bench.counters["ticks_per_s"] =
        benchmark::Counter(static_cast<double>(runs * replay.inputs.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReDriveGoldenReplay)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace game::race
