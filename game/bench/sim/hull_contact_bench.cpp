// The stock car's main hull against one triangle, as the car step asks it for
// every candidate triangle of every hull in every substep: a floor it rests
// on (the full separating-axis test, the distance to the rounded core and the
// clip), a wall beside it, and a triangle the box test turns away at once
// (the baseline).

#include <benchmark/benchmark.h>

#include <array>

#include "game/sim/car/params.hpp"

namespace {

using game::sim::Fixed;
using game::sim::Vec3;
using game::sim::car::CarParams;
using game::sim::car::Hull;

Vec3 vec(double x, double y, double z) {
    return {Fixed(x), Fixed(y), Fixed(z)};
}

constexpr std::array<bool, 3> flat_edges{false, false, false};

void run(benchmark::State& state, const std::array<Vec3, 3>& triangle) {
    const Hull hull = CarParams::gt_v10().hull;
    for (auto _ : state) benchmark::DoNotOptimize(hull.contact_on(triangle, flat_edges, false, Fixed(0.05)));
    const auto contact = hull.contact_on(triangle, flat_edges, false, Fixed(0.05));
    state.counters["points"] = contact ? static_cast<double>(contact->points.count) : 0.0;
}

void BM_HullContactFloor(benchmark::State& state) {
    run(state, {vec(-3, 0.2, -3), vec(0, 0.2, 3), vec(3, 0.2, -3)});
}

void BM_HullContactWall(benchmark::State& state) {
    run(state, {vec(0.42, -1, -3), vec(0.42, 2, -3), vec(0.42, 0.5, 3)});
}

void BM_HullContactFarAway(benchmark::State& state) {
    run(state, {vec(-3, -5, -3), vec(0, -5, 3), vec(3, -5, -3)});
}

BENCHMARK(BM_HullContactFloor);
BENCHMARK(BM_HullContactWall);
BENCHMARK(BM_HullContactFarAway);

}  // namespace
