// What building one car's suspension costs against drawing its body: the
// suspension's burying scans the body's triangles many times, the body's
// surface welds and tangents every corner once. The goal is the first at
// most twice the second, both measured in the same run.

#include <benchmark/benchmark.h>

#include "client/car/car_mesh/sculpted.hpp"
#include "client/car/car_mesh/suspension.hpp"
#include "game/sim/car/params.hpp"

namespace {

void BM_SuspensionGeometry(benchmark::State& state) {
    const auto params = game::sim::car::CarParams::gt_v10();
    client::car::car_mesh::sculpted_body_parts();  // the shared model, parsed outside the loop
    for (auto _ : state) benchmark::DoNotOptimize(client::car::car_mesh::suspension_geometry(params));
}
BENCHMARK(BM_SuspensionGeometry)->Unit(benchmark::kMillisecond);

void BM_SculptedBodySurface(benchmark::State& state) {
    const auto& body = client::car::car_mesh::body_part();
    client::car::car_mesh::sculpted_body_parts();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            client::car::car_mesh::sculpted_surface(body, std::nullopt, {0.0f, 0.0f, 0.0f}));
    }
}
BENCHMARK(BM_SculptedBodySurface)->Unit(benchmark::kMillisecond);

}  // namespace
