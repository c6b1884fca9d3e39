// The software math routines against the platform's own functions on the
// same arguments: the simulation pays this ratio for identical bits on every
// machine.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "game/sim/num/dmath.hpp"
#include "game/track/obb.hpp"

namespace {

using game::sim::Fixed;
using game::sim::Vec3;
namespace dmath = game::sim::dmath;

std::vector<double> arguments(double lo, double hi) {
    std::vector<double> out(1024);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = lo + (hi - lo) * static_cast<double>(i) / 1024.0;
    return out;
}

void BM_SinCos(benchmark::State& state) {
    const std::vector<double> xs = arguments(-10.0, 10.0);
    for (auto _ : state)
        for (double x : xs) benchmark::DoNotOptimize(dmath::sin_cos(Fixed(x)));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
}

void BM_SinCosPlatform(benchmark::State& state) {
    const std::vector<double> xs = arguments(-10.0, 10.0);
    for (auto _ : state)
        for (double x : xs) {
            benchmark::DoNotOptimize(std::sin(x));
            benchmark::DoNotOptimize(std::cos(x));
        }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
}

void BM_Ln(benchmark::State& state) {
    const std::vector<double> xs = arguments(1e-3, 1e3);
    for (auto _ : state)
        for (double x : xs) benchmark::DoNotOptimize(dmath::ln(Fixed(x)));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
}

void BM_LnPlatform(benchmark::State& state) {
    const std::vector<double> xs = arguments(1e-3, 1e3);
    for (auto _ : state)
        for (double x : xs) benchmark::DoNotOptimize(std::log(x));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
}

void BM_Atan2(benchmark::State& state) {
    const std::vector<double> xs = arguments(-5.0, 5.0);
    for (auto _ : state)
        for (double x : xs) benchmark::DoNotOptimize(dmath::atan2(Fixed(x), Fixed(1.5 - x)));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
}

void BM_Atan2Platform(benchmark::State& state) {
    const std::vector<double> xs = arguments(-5.0, 5.0);
    for (auto _ : state)
        for (double x : xs) benchmark::DoNotOptimize(std::atan2(x, 1.5 - x));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
}

void BM_Exp(benchmark::State& state) {
    const std::vector<double> xs = arguments(-21.0, 21.0);
    for (auto _ : state)
        for (double x : xs) benchmark::DoNotOptimize(dmath::exp(Fixed(x)));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
}

void BM_ExpPlatform(benchmark::State& state) {
    const std::vector<double> xs = arguments(-21.0, 21.0);
    for (auto _ : state)
        for (double x : xs) benchmark::DoNotOptimize(std::exp(x));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
}

// The race step's per-tick box test: one tick's path against a gate.
void BM_ObbSegmentEntry(benchmark::State& state) {
    const Fixed one(1.0);
    const Fixed zero(0.0);
    const game::track::Obb gate{{Fixed(3.0), zero, zero},
                                {one, zero, zero},
                                {zero, one, zero},
                                {zero, zero, one},
                                Fixed(0.5),
                                Fixed(4.0),
                                Fixed(6.0)};
    const std::vector<double> xs = arguments(0.0, 6.0);
    for (auto _ : state)
        for (double x : xs)
            benchmark::DoNotOptimize(
                gate.segment_entry({Fixed(x), one, zero}, {Fixed(x + 0.3), one, Fixed(0.01)}));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(xs.size()));
}

}  // namespace

BENCHMARK(BM_SinCos);
BENCHMARK(BM_SinCosPlatform);
BENCHMARK(BM_Ln);
BENCHMARK(BM_LnPlatform);
BENCHMARK(BM_Atan2);
BENCHMARK(BM_Atan2Platform);
BENCHMARK(BM_Exp);
BENCHMARK(BM_ExpPlatform);
BENCHMARK(BM_ObbSegmentEntry);
