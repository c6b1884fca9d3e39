// Packing the per-instance block the renderer fills for every draw: world
// and world-view-projection matrices, the blend shape count, the skinning
// flag and 32 blend shape weight vectors. Goal: under 200 ns.

#include <benchmark/benchmark.h>

#include <vector>

#include "kelvane-graphics/uniform.hpp"

namespace {

void BM_PackInstanceBlock(benchmark::State& state) {
    const glm::mat4 world(1.5f);
    const glm::mat4 world_view_projection(0.5f);
    const std::vector<glm::vec4> weights(32, glm::vec4(0.25f, 0.5f, 0.75f, 1.0f));
    for (auto _ : state) {
        kelvane_graphics::UniformBuffer<1024> buffer;
        buffer.push(world).push(world_view_projection).push(std::uint32_t{4}).push(true);
        buffer.push_slice_with_max_size(std::span<const glm::vec4>(weights), 32);
        auto block = buffer.finish();
        benchmark::DoNotOptimize(block);
    }
}
BENCHMARK(BM_PackInstanceBlock);

}  // namespace
