// Ticks per second of a car among loose bodies on one core: a wall of 50
// cubes across its way, with the car standing beside it (every cube awake
// and solved with the car) and driving through it, against the same car
// alone on the course.

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include "game/tests/sim/bodies/run/stack.hpp"

namespace game::sim::bodies {
namespace {

constexpr std::size_t ticks_per_run = 400;

void run_scene(benchmark::State& bench, const testing::PropsScene& start, CarInput input) {
    tbb::task_arena one(1);
    std::size_t ticks = 0;
    std::size_t with_bodies = 0;
    for (auto _ : bench) {
        one.execute([&] {
            testing::PropsScene scene = start;
            for (std::size_t i = 0; i < ticks_per_run; ++i) {
                CarInput in = input;
                in.shift_up = i == 0;  // into first gear
                with_bodies += scene.tick(in) ? 1 : 0;
            }
            benchmark::DoNotOptimize(scene.car);
        });
        ticks += ticks_per_run;
    }
    bench.counters["ticks_per_s"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    bench.counters["share_with_bodies"] =
        benchmark::Counter(static_cast<double>(with_bodies) / static_cast<double>(ticks));
}

testing::PropsScene scene_with_wall(bool wall) {
    testing::PropsScene scene;
    if (wall) testing::add_wall(scene, 3.4);
    scene.start();
    return scene;
}

CarInput throttle(double amount) {
    CarInput in;
    in.throttle = Fixed(amount);
    return in;
}

CarInput held() {
    CarInput in;
    in.brake = Fixed(1.0);
    return in;
}

void BM_CarAlone(benchmark::State& bench) {
    run_scene(bench, scene_with_wall(false), throttle(0.5));
}
BENCHMARK(BM_CarAlone)->Unit(benchmark::kMillisecond);

void BM_CarBesideAWallOf50(benchmark::State& bench) {
    run_scene(bench, scene_with_wall(true), held());
}
BENCHMARK(BM_CarBesideAWallOf50)->Unit(benchmark::kMillisecond);

void BM_CarThroughAWallOf50(benchmark::State& bench) {
    run_scene(bench, scene_with_wall(true), throttle(0.5));
}
BENCHMARK(BM_CarThroughAWallOf50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace game::sim::bodies
