// Ticks per second of the golden run on one core. A 60 s run is 12 240
// ticks (with the countdown); real time gives 5 ms a tick.

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include "game/sim/car/step/step.hpp"
#include "game/tests/sim/car/step/course.hpp"
#include "game/tests/sim/car/step/scrape_course.hpp"
#include "game/tests/sim/car/step/test_loop_drive.hpp"

namespace game::sim::car::step {
namespace {

void report(benchmark::State& bench, std::size_t ticks) {
    bench.counters["ticks_per_s"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    bench.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(ticks) * 0.005, benchmark::Counter::kIsRate);
}

void BM_GoldenRun(benchmark::State& bench) {
    const CarParams params = CarParams::gt_v10();
    const collision::CollisionWorld world = testing::golden_course();
    const std::vector<wire::WireInput> script = testing::golden_script(6000);
    std::vector<CarInput> inputs;
    for (const wire::WireInput& w : script) inputs.push_back(w.decode());
    const Surroundings around{world, {}, {}, 0};
    tbb::task_arena one(1);
    std::size_t ticks = 0;
    for (auto _ : bench) {
        one.execute([&] {
            CarState state =
                CarState::spawn_on_ground(params, world, testing::v3(0, 0, 0), testing::v3(0, 0, 1));
            for (const CarInput& in : inputs) step_among(params, state, in, around, Modifiers{}, nullptr);
            benchmark::DoNotOptimize(state);
        });
        ticks += inputs.size();
    }
    report(bench, ticks);
}
BENCHMARK(BM_GoldenRun)->Unit(benchmark::kMillisecond);

// The scripted drive on test_loop, with its windmill among the movers.
void BM_TestLoopRun(benchmark::State& bench) {
    const CarParams params = CarParams::gt_v10();
    const track::Track& track = testing::test_loop();
    const auto script = testing::test_loop_script(6000);
    if (!script) {
        bench.SkipWithError(script.error().message.c_str());
        return;
    }
    std::vector<CarInput> inputs;
    for (const wire::WireInput& w : *script) inputs.push_back(w.decode());
    tbb::task_arena one(1);
    std::size_t ticks = 0;
    for (auto _ : bench) {
        one.execute([&] {
            CarState state =
                CarState::spawn_on_ground(params, track.collision, track.start.position, track.start.forward);
            for (std::size_t tick = 0; tick < inputs.size(); ++tick) {
                const Surroundings around{track.collision, track.movers, track.air_zones, tick};
                step_among(params, state, inputs[tick], around, Modifiers{}, nullptr);
            }
            benchmark::DoNotOptimize(state);
        });
        ticks += inputs.size();
    }
    report(bench, ticks);
}
BENCHMARK(BM_TestLoopRun)->Unit(benchmark::kMillisecond);

// The weaving drive over humps and a ridge: hull and link contacts in nearly
// every second, where the golden drives only reject. The driver reads the
// state, so its inputs are worked out inside the timing; they cost little.
void BM_ScrapeRun(benchmark::State& bench) {
    const CarParams params = CarParams::gt_v10();
    const collision::CollisionWorld world = testing::scrape_course();
    constexpr std::size_t run_ticks = 6000;
    tbb::task_arena one(1);
    std::size_t ticks = 0;
    for (auto _ : bench) {
        one.execute([&] {
            CarState state =
                CarState::spawn_on_ground(params, world, testing::v3(0, 0, 0), testing::v3(0, 0, 1));
            for (std::size_t tick = 0; tick < run_ticks; ++tick) {
                const Surroundings around{world, {}, {}, tick};
                step_among(params, state, testing::scrape_driver(state, tick), around, Modifiers{}, nullptr);
            }
            benchmark::DoNotOptimize(state);
        });
        ticks += run_ticks;
    }
    report(bench, ticks);
}
BENCHMARK(BM_ScrapeRun)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace game::sim::car::step
