// Drawing a tile map seen by a camera: the 40 × 25 cells in view of a
// 1024 × 1024-cell map against a whole 40 × 25-cell map seen the same way.
// Bounded iteration skips every chunk out of view, so the goal is the big
// map at twice the small one's time or less, measured in the same run.
// Quads go into a storage that merges by material like the renderer's and
// keeps its room between frames, so the figures are the node's own work.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <optional>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/tilemap/tile_map.hpp"
#include "kelvane-impl/tests/support/merging_storage.hpp"

namespace tile_map_bench {

using namespace kelvane_impl::scene;
using tilemap::tile_source::GridPosition;
using tilemap::tile_source::TileDefinitionHandle;

// An atlas page of four textured tiles.
tilemap::TileSetResource four_tile_atlas() {
    auto set = std::make_unique<tilemap::TileSet>();
    tilemap::tileset::page_source::Atlas atlas;
    for (int x = 0; x < 4; ++x) atlas.value.tiles.insert({x, -1}, tilemap::tileset::TileData{});
    set->pages.emplace(GridPosition(0, 0), tilemap::tileset::TileSetPage{{}, std::move(atlas)});
    return tilemap::TileSetResource::new_embedded(std::move(set));
}

// A map of `width` × `height` cells from (0, 0), every cell occupied.
tilemap::TileMap filled_map(int width, int height) {
    auto cells = std::make_unique<tilemap::data::TileMapData>();
    for (int cx = 0; cx < width; cx += 16) {
        for (int cy = 0; cy < height; cy += 16) {
            tilemap::data::Chunk& chunk = cells->content[{cx, cy}];
            for (int i = 0; i < 16 && cx + i < width; ++i) {
                for (int j = 0; j < 16 && cy + j < height; ++j)
                    chunk.at({i, j}) =
                        TileDefinitionHandle{{0, 0}, {static_cast<std::int16_t>((i + j) % 4), -1}};
            }
        }
    }
    tilemap::TileMap map;
    map.tile_set = std::optional(four_tile_atlas());
    map.tiles = std::optional(tilemap::TileMapDataResource::new_embedded(std::move(cells)));
    return map;
}

// A camera above cell (cx, cy) whose view meets the map in 40 × 25 cells.
void draw_in_view(benchmark::State& state, tilemap::TileMap map, float cx, float cy) {
    graph::Graph graph;
    const glm::vec3 eye(-cx, cy, 10.0f);
    kelvane_impl::renderer::ObserverInfo observer;
    observer.view_matrix = glm::lookAt(eye, eye - glm::vec3(0, 0, 1), glm::vec3(0, 1, 0));
    const glm::mat4 projection =
        glm::perspective(2.0f * std::atan(12.4f / 10.0f), 39.6f / 24.8f, 0.1f, 50.0f);
    const auto frustum =
        kelvane_math::Frustum::from_view_projection_matrix(projection * observer.view_matrix);
    const kelvane_core::sstorage::ImmutableString pass("Forward");
    kelvane_impl::testing::MergingStorage storage;
    kelvane_impl::renderer::cache::DynamicSurfaceCache cache;
    kelvane_impl::renderer::RenderContext context{observer, storage, graph, pass, cache, &*frustum};
    std::size_t quads = 0;
    for (auto _ : state) {
        storage.start_frame();
        map.collect_render_data(context);
        quads = 0;
        for (const auto& batch : storage.batches()) quads += batch.geometry.vertex_buffer.vertex_count() / 4;
        benchmark::DoNotOptimize(quads);
    }
    state.counters["quads"] = static_cast<double>(quads);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(quads));
}

void BM_TileMapViewOfHugeMap(benchmark::State& state) {
    draw_in_view(state, filled_map(1024, 1024), 500.0f, 500.5f);
}
BENCHMARK(BM_TileMapViewOfHugeMap)->Unit(benchmark::kMicrosecond);

void BM_TileMapWholeSmallMap(benchmark::State& state) {
    draw_in_view(state, filled_map(40, 25), 20.0f, 12.5f);
}
BENCHMARK(BM_TileMapWholeSmallMap)->Unit(benchmark::kMicrosecond);

}  // namespace tile_map_bench
