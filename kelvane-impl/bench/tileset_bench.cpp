// The tile set lookups the tile map renderer makes for every drawn cell each
// frame, against one grid map lookup in the same run: the data and animated
// version of a transform-set cell should cost at most six such lookups.
//
// Each is measured twice. "Throughput": independent lookups one after the
// other, which the processor overlaps. "Chained": the next cell depends on
// the last answer, so each lookup's whole latency counts, as it does inside
// a redirect, where the second page is known only once the first cell has
// been read.
//
//   build/kelvane-impl/kelvane_impl_bench --benchmark_filter=TileSet

#include <benchmark/benchmark.h>

#include <vector>

#include "kelvane-impl/scene/tilemap/tileset.hpp"

namespace {

namespace tilemap = kelvane_impl::scene::tilemap;
using tilemap::tile_source::GridPosition;
using tilemap::tile_source::TileDefinitionHandle;
using tilemap::tileset::TileSet;

constexpr int bench_side = 64;  // cells per side of every page

// An atlas page (0, 0) of 64×64 cells with data, a transform-set page (1, 0)
// whose cells point at them, and an animation page (0, 1) whose rows of four
// animate every other atlas tile, caches built as a load builds them. Like a
// load, it fills one page after the other, so each page's cells lie together
// in memory.
TileSet bench_tile_set() {
    TileSet set;
    auto each_cell = [](auto&& visit) {
        for (int y = 0; y < bench_side; ++y) {
            for (int x = 0; x < bench_side; ++x)
                visit(x, y, *TileDefinitionHandle::try_new({0, 0}, {x, -1 - y}));
        }
    };
    tilemap::tileset::page_source::Atlas atlas;
    each_cell([&](int x, int y, TileDefinitionHandle) {
        atlas.value.tiles.insert(GridPosition(x, -1 - y), tilemap::tileset::TileData{});
    });
    set.pages.emplace(GridPosition(0, 0), tilemap::tileset::TileSetPage{{}, std::move(atlas)});
    tilemap::tileset::page_source::Transform transform;
    each_cell([&](int x, int y, TileDefinitionHandle tile) {
        transform.value.tiles.insert(GridPosition(x, y), tile);
    });
    set.pages.emplace(GridPosition(1, 0), tilemap::tileset::TileSetPage{{}, std::move(transform)});
    tilemap::tileset::page_source::Animation animation;
    each_cell([&](int x, int y, TileDefinitionHandle tile) {
        if (x % 2 == 0) animation.value.tiles.insert(GridPosition(x / 2 + x / 8, y), tile);
    });
    set.pages.emplace(GridPosition(0, 1), tilemap::tileset::TileSetPage{{}, std::move(animation)});
    set.rebuild_transform_map();
    set.rebuild_animation_cache();
    return set;
}

// The cells visited, in a scattered order so that no run of lookups stays in
// one cache line.
std::vector<GridPosition> bench_cells() {
    std::vector<GridPosition> cells;
    for (int i = 0; i < bench_side * bench_side; ++i) {
        const int scattered = (i * 1237) % (bench_side * bench_side);
        cells.emplace_back(scattered % bench_side, scattered / bench_side);
    }
    return cells;
}

// Runs `lookup(cell, time)` over the cells in turn. Chained, the next cell
// waits for the answer (`lookup` gives 1 when it found something); otherwise
// every step moves on at once.
template <class Lookup>
void over_bench_cells(benchmark::State& state, bool chained, Lookup&& lookup) {
    const std::vector<GridPosition> cells = bench_cells();
    std::size_t i = 0;
    float time = 0.0f;
    for (auto _ : state) {
        const std::size_t found = lookup(cells[i % cells.size()], time);
        i += chained ? found : 1;
        time += 0.001f;
    }
}

// One grid map lookup: an atlas cell's data.
void bench_grid_map_lookup(benchmark::State& state, bool chained) {
    const TileSet set = bench_tile_set();
    const auto& tiles = std::get<tilemap::tileset::page_source::Atlas>(set.page({0, 0})->source).value.tiles;
    over_bench_cells(state, chained, [&](GridPosition cell, float) {
        const auto* found = tiles.get(GridPosition(cell.x, -1 - cell.y));
        benchmark::DoNotOptimize(found);
        return static_cast<std::size_t>(found != nullptr);
    });
}

// What the renderer asks of a transform-set cell: its animated version, then
// its data. Half the cells' tiles are animated, through the transform set;
// the cell's own handle is not, so the animated lookup misses as it does for
// most cells of a map.
void bench_transform_cell(benchmark::State& state, bool chained) {
    const TileSet set = bench_tile_set();
    over_bench_cells(state, chained, [&](GridPosition cell, float time) {
        const TileDefinitionHandle handle = *TileDefinitionHandle::try_new({1, 0}, cell);
        const auto shown = set.get_animated_version(time, handle);
        const auto* data = set.get_tile_data(handle.widen());
        benchmark::DoNotOptimize(data);
        return static_cast<std::size_t>(data != nullptr) + static_cast<std::size_t>(shown.has_value());
    });
}

// The same for an animated atlas tile: the animated lookup finds its row and
// frame (three lookups), then the data of the shown tile.
void bench_animated_tile(benchmark::State& state, bool chained) {
    const TileSet set = bench_tile_set();
    over_bench_cells(state, chained, [&](GridPosition cell, float time) {
        const TileDefinitionHandle handle =
            *TileDefinitionHandle::try_new({0, 0}, {cell.x & ~1, -1 - cell.y});
        const auto shown = set.get_animated_version(time, handle);
        const auto* data = set.get_tile_data(shown.value_or(handle).widen());
        benchmark::DoNotOptimize(data);
        return static_cast<std::size_t>(data != nullptr);
    });
}

BENCHMARK_CAPTURE(bench_grid_map_lookup, TileSetGridMapLookup, false);
BENCHMARK_CAPTURE(bench_grid_map_lookup, TileSetGridMapLookupChained, true);
BENCHMARK_CAPTURE(bench_transform_cell, TileSetTransformCellDataAndAnimation, false);
BENCHMARK_CAPTURE(bench_transform_cell, TileSetTransformCellDataAndAnimationChained, true);
BENCHMARK_CAPTURE(bench_animated_tile, TileSetAnimatedTileDataAndAnimation, false);

}  // namespace
