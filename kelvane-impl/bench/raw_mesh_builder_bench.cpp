#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "kelvane-impl/utils/raw_mesh_builder.hpp"

namespace {

using kelvane_impl::utils::RawMeshBuilder;
using kelvane_impl::utils::RawVertex;

// A UV sphere given as loose triangle corners, six per quad: about 10^6
// corners welding down to about a sixth as many vertices.
std::vector<RawVertex> sphere_corners() {
    constexpr int rings = 288;
    constexpr int segments = 580;  // 288 × 580 × 6 = 1,002,240 corners
    auto at = [](int ring, int segment) {
        const float theta = std::numbers::pi_v<float> * static_cast<float>(ring) / rings;
        const float phi =
            2.0f * std::numbers::pi_v<float> * static_cast<float>(segment % segments) / segments;
        return RawVertex{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
    };
    std::vector<RawVertex> corners;
    corners.reserve(6 * rings * segments);
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            corners.push_back(at(r, s));
            corners.push_back(at(r + 1, s));
            corners.push_back(at(r + 1, s + 1));
            corners.push_back(at(r, s));
            corners.push_back(at(r + 1, s + 1));
            corners.push_back(at(r, s + 1));
        }
    }
    return corners;
}

void BM_RawMeshBuilderSphere(benchmark::State& state) {
    const auto corners = sphere_corners();
    for (auto _ : state) {
        RawMeshBuilder<RawVertex> builder(corners.size() / 6, corners.size());
        for (const auto& corner : corners) builder.insert(corner);
        auto mesh = std::move(builder).build();
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corners.size()));
}
BENCHMARK(BM_RawMeshBuilderSphere)->Unit(benchmark::kMillisecond);

}  // namespace
