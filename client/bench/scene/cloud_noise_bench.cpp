// What building the cloud noise volume (128³ texels, four noises) costs on
// one worker and on four: the goal is four workers at most 40 % of one,
// both measured in the same run. On a machine with fewer than four cores
// the second figure says nothing.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "client/scene/textures/cloud_noise.hpp"

namespace {

void cloud_noise_on(benchmark::State& state, int threads) {
    tbb::task_arena arena(threads);
    for (auto _ : state) {
        std::vector<std::uint8_t> out;
        arena.execute([&] { out = client::scene::cloud_noise::bytes(); });
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_CloudNoiseOneWorker(benchmark::State& state) {
    cloud_noise_on(state, 1);
}
void BM_CloudNoiseFourWorkers(benchmark::State& state) {
    cloud_noise_on(state, 4);
}
BENCHMARK(BM_CloudNoiseOneWorker)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CloudNoiseFourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
