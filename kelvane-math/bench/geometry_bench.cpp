#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kelvane-math/octree.hpp"
#include "kelvane-math/triangulate.hpp"

namespace {

using kelvane_math::Triangle;

// A 300 × 300 grid of quads on a gentle height field: 180,000 triangles,
// the size of a navigation mesh of a large track.
void BM_OctreeOverGrid(benchmark::State& state) {
    constexpr int side = 300;
    std::vector<Triangle> triangles;
    triangles.reserve(2 * side * side);
    auto at = [](int x, int z) {
        const float fx = static_cast<float>(x);
        const float fz = static_cast<float>(z);
        return glm::vec3(fx, std::sin(fx * 0.1f) * std::cos(fz * 0.1f) * 3.0f, fz);
    };
    for (int x = 0; x < side; ++x) {
        for (int z = 0; z < side; ++z) {
            triangles.push_back({at(x, z), at(x + 1, z), at(x + 1, z + 1)});
            triangles.push_back({at(x, z), at(x + 1, z + 1), at(x, z + 1)});
        }
    }
    for (auto _ : state) {
        kelvane_math::Octree tree(triangles);
        benchmark::DoNotOptimize(tree.nodes.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(triangles.size()));
}
BENCHMARK(BM_OctreeOverGrid)->Unit(benchmark::kMillisecond);

// A convex 1,000-gon: the ear search finds an ear at every step.
void BM_Triangulate1000Gon(benchmark::State& state) {
    std::vector<glm::vec3> points;
    for (int k = 0; k < 1000; ++k) {
        const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / 1000.0f;
        points.emplace_back(std::cos(angle), std::sin(angle), 0.0f);
    }
    std::vector<kelvane_math::TriangleIndices> out;
    for (auto _ : state) {
        kelvane_math::triangulate(points, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_Triangulate1000Gon)->Unit(benchmark::kMicrosecond);

// One face of many corners, its outline waving in and out: 20,000 against
// 200,000 corners (both past the ear search's corner limit, so cut as fans)
// shows how a large face grows; 4,096 corners is the largest the ear search
// takes, its worst time per face.
void BM_TriangulateLargePolygon(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<glm::vec3> points;
    points.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(n);
        const float radius = 1.0f + 0.2f * std::sin(angle * 40.0f);
        points.emplace_back(radius * std::cos(angle), radius * std::sin(angle), 0.0f);
    }
    std::vector<kelvane_math::TriangleIndices> out;
    for (auto _ : state) {
        kelvane_math::triangulate(points, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_TriangulateLargePolygon)
    ->Arg(static_cast<std::int64_t>(kelvane_math::max_ear_corners))
    ->Arg(20'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
