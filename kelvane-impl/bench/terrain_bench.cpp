// What drawing a terrain costs per layer: the registry's terrain (four
// chunks of 259 × 259 samples) collected for an observer standing on it, with
// its one layer and with a second layer masked into every chunk. Every
// selected patch gets a material of its own, so the work grows with layers ×
// chunks × patches; the goal is that two layers cost at most 2.2× one,
// measured in the same run (the per-frame tree checks are shared).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/terrain/terrain.hpp"

namespace terrain_bench {

namespace renderer = kelvane_impl::renderer;
namespace terrain = kelvane_impl::scene::terrain;

// Counts pushes and keeps nothing.
class CountingStorage final : public renderer::RenderDataBundleStorageTrait {
public:
    void push_triangles(
        renderer::DynamicSurfaceCache&,
        std::span<const kelvane_impl::scene::mesh::buffer::VertexAttributeDescriptor>,
        const kelvane_material::MaterialResource&, renderer::RenderPath, std::uint64_t,
        kelvane_core::pool::Handle<kelvane_impl::scene::node::Node>,
        const std::function<void(kelvane_impl::scene::mesh::buffer::VertexBufferRefMut&,
                                 kelvane_impl::scene::mesh::buffer::TriangleBufferRefMut&)>&) override {}
    void push(const kelvane_impl::scene::mesh::surface::SurfaceResource&,
              const kelvane_material::MaterialResource&, renderer::RenderPath, std::uint64_t,
              renderer::SurfaceInstanceData) override {
        ++pushes;
    }
    std::uint64_t pushes = 0;
};

void draw_terrain(benchmark::State& state, bool second_layer) {
    kelvane_impl::scene::graph::Graph graph;
    kelvane_impl::scene::node::Node node = terrain::Terrain::constructor().variants[0].constructor();
    auto& made = *node.cast_mut<terrain::Terrain>();
    if (second_layer) {
        std::vector<terrain::Layer> layers = made.layers();
        layers.emplace_back();
        made.set_layers(std::move(layers));
        for (terrain::Chunk& chunk : made.chunks_mut())
            chunk.layer_masks.push_back(terrain::create_layer_mask(256, 256, 0));
    }
    const auto handle = graph.add_node(std::move(node));
    graph.update({800.0f, 600.0f}, 1.0f / 60.0f, kelvane_impl::scene::graph::GraphUpdateSwitches{});
    CountingStorage storage;
    renderer::cache::DynamicSurfaceCache cache;
    renderer::ObserverInfo observer;
    observer.observer_position = glm::vec3(10.0f, 2.0f, 12.0f);
    observer.z_far = 100.0f;
    const kelvane_core::sstorage::ImmutableString pass("GBuffer");
    renderer::RenderContext context{observer, storage, graph, pass, cache};
    for (auto _ : state) benchmark::DoNotOptimize(graph[handle]->collect_render_data(context));
    state.counters["patches per frame"] =
        static_cast<double>(storage.pushes) / static_cast<double>(state.iterations());
}

void BM_TerrainOneLayer(benchmark::State& state) {
    draw_terrain(state, false);
}
BENCHMARK(BM_TerrainOneLayer);

void BM_TerrainTwoLayers(benchmark::State& state) {
    draw_terrain(state, true);
}
BENCHMARK(BM_TerrainTwoLayers);

}  // namespace terrain_bench
