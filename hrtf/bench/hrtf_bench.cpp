// Reading a sphere of 1,000 points of 512 samples: a 48 kHz file, which is
// resampled, against the same file at 44,100 Hz, which is only read.

#include <benchmark/benchmark.h>

#include "hrtf/sphere.hpp"
#include "hrtf/testing/hrir_writer.hpp"

namespace {

std::vector<std::uint8_t> sphere_file(std::uint32_t rate) {
    hrtf::testing::HrirFile file;
    file.sample_rate = rate;
    file.length = 512;
    for (std::uint32_t i = 0; i < 1'000; ++i) file.points.push_back(hrtf::testing::ramp_point(i, 512));
    for (std::uint32_t i = 0; i + 2 < 1'000; ++i) file.indices.insert(file.indices.end(), {i, i + 1, i + 2});
    return hrtf::testing::write_hrir(file);
}

void read_sphere_at(benchmark::State& state, std::uint32_t rate) {
    const auto bytes = sphere_file(rate);
    for (auto _ : state) {
        hrtf::SpanByteReader reader(bytes);
        auto sphere = hrtf::read_sphere(reader);
        if (!sphere) state.SkipWithError(sphere.error().to_string().c_str());
        benchmark::DoNotOptimize(sphere);
    }
    state.counters["points/s"] =
        benchmark::Counter(1'000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReadSphere48k(benchmark::State& state) {
    read_sphere_at(state, 48'000);
}
void BM_ReadSphere44k(benchmark::State& state) {
    read_sphere_at(state, 44'100);
}

BENCHMARK(BM_ReadSphere48k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSphere44k)->Unit(benchmark::kMillisecond);

}  // namespace
