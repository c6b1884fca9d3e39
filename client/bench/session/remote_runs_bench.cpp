// What a drawn frame's remote cars cost: twelve remote runs relaying the
// golden lap of test_loop, each stepped 3 ticks a frame (a 15 ms frame) by
// the frame's parallel step, on a oneTBB arena of 1 and of 4 threads. The
// goal is the 4-thread frame at most 0.5 times the 1-thread frame, both
// measured in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <tbb/task_arena.h>

#include "client/testing/test_loop.hpp"
#include "client/session/remote/remote_run.hpp"
#include "game/race/replay/replay.hpp"
#include "game/track/track.hpp"

namespace {

using client::session::remote::Instant;
using client::session::remote::RemoteRun;

constexpr std::size_t CARS = 12;
constexpr auto FRAME_15MS = std::chrono::milliseconds(15);

// Twelve runs holding every input of the lap, played exactly on the clock
// (a buffer so large that the playback never drifts toward the newest input).
std::vector<RemoteRun> fresh_runs(const game::sim::car::CarParams& params, Instant t0) {
    std::vector<RemoteRun> runs;
    for (std::size_t i = 0; i < CARS; ++i) {
        RemoteRun r =
            RemoteRun::fresh(params, *client::testing::test_loop_track(), static_cast<std::uint32_t>(i + 1), 0, t0);
        r.received_inputs = client::testing::test_loop_golden_lap().inputs;
        r.anchor = t0;
        r.buffer = 1.0e6f;
        runs.push_back(std::move(r));
    }
    return runs;
}

void BM_RemoteRunsFrame(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    const Instant t0 = Instant{} + std::chrono::seconds(1000);
    std::vector<RemoteRun> runs = fresh_runs(params, t0);
    client::session::remote::Frame frame{t0, &params, client::testing::test_loop_track(), 1,
                                         client::session::remote::spawn_thread};
    std::vector<client::session::remote::Item> items;
    for (RemoteRun& r : runs) items.push_back({&r, std::nullopt, {}});
    tbb::task_arena arena(threads);
    const std::uint64_t last = client::testing::test_loop_golden_lap().inputs.size() - 10;
    for (auto _ : state) {
        if (runs.front().run.ticks >= last) {
            state.PauseTiming();
            runs = fresh_runs(params, t0);
            for (std::size_t i = 0; i < CARS; ++i) items[i].run = &runs[i];
            frame.now = t0;
            state.ResumeTiming();
        }
        frame.now += FRAME_15MS;
        arena.execute([&] { client::session::remote::step_all(items, frame); });
        benchmark::DoNotOptimize(runs.front().run.ticks);
    }
    state.counters["ticks_per_frame"] = static_cast<double>(3 * CARS);
}
BENCHMARK(BM_RemoteRunsFrame)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
