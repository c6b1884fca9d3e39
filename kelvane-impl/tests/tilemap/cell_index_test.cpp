// The flat index of a grid of handles: it answers as a plain map would
// through any run of changes, and `Tiles` keeps it equal to its grid map
// through every way a grid changes.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "kelvane-impl/scene/tilemap/cell_index.hpp"
#include "kelvane-impl/scene/tilemap/tile_source.hpp"
#include "kelvane-impl/tests/tilemap/support.hpp"

namespace kelvane_impl::scene::tilemap::tile_source {
namespace {

namespace kv = kelvane_core::visitor;

using testing::handle;

// Ordered so that the reference map needs no hash.
struct PositionOrder {
    bool operator()(GridPosition a, GridPosition b) const { return a.x != b.x ? a.x < b.x : a.y < b.y; }
};

// The positions the run below changes: a page's block of cells, which
// crowds a small table into runs that wrap past its end, the extremes of
// 32 bits, and (INT32_MIN, INT32_MIN), the key of a free slot.
std::vector<GridPosition> index_positions() {
    std::vector<GridPosition> positions;
    for (int y = -4; y < 4; ++y) {
        for (int x = -4; x < 4; ++x) positions.emplace_back(x, y);
    }
    positions.emplace_back(INT32_MIN, INT32_MIN);
    positions.emplace_back(INT32_MIN, 0);
    positions.emplace_back(0, INT32_MIN);
    positions.emplace_back(INT32_MAX, INT32_MAX);
    positions.emplace_back(INT32_MAX, INT32_MIN);
    return positions;
}

TEST(CellIndex, AnswersAsAMapThroughAssignsReplacementsAndRemovals) {
    const std::vector<GridPosition> positions = index_positions();
    CellIndex<TileDefinitionHandle> index;
    std::map<GridPosition, TileDefinitionHandle, PositionOrder> expected;
    // A fixed sequence from a linear congruential generator: two in five
    // steps remove, so the table fills, empties and fills again.
    std::uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int step = 0; step < 3000; ++step) {
        const GridPosition at = positions[next() % positions.size()];
        const std::uint32_t choice = next();
        if (choice % 5 < 2) {
            EXPECT_EQ(index.erase(at), expected.erase(at) == 1) << "step " << step;
        } else {
            const auto held = handle({static_cast<int>(choice % 7), 0}, {step % 1000, -1});
            index.assign(at, held);
            expected.insert_or_assign(at, held);
        }
        if (step == 2000) {
            index.clear();
            expected.clear();
        }
        ASSERT_EQ(index.size(), expected.size()) << "step " << step;
        for (const GridPosition& probe : positions) {
            const TileDefinitionHandle* found = index.find(probe);
            const auto want = expected.find(probe);
            ASSERT_EQ(found != nullptr, want != expected.end())
                << "step " << step << " at " << probe.x << "," << probe.y;
            if (found != nullptr) {
                ASSERT_EQ(*found, want->second) << "step " << step << " at " << probe.x << "," << probe.y;
            }
        }
    }
    EXPECT_EQ(index.find({100, 100}), nullptr);
}

TEST(CellIndex, EmptyAndClearedIndexesFindNothing) {
    CellIndex<TileDefinitionHandle> index;
    EXPECT_EQ(index.find({0, 0}), nullptr);
    EXPECT_EQ(index.find({INT32_MIN, INT32_MIN}), nullptr);
    EXPECT_FALSE(index.erase({0, 0}));
    for (int i = 0; i < 100; ++i) index.assign({i, i}, handle({0, 0}, {i, 0}));
    index.assign({INT32_MIN, INT32_MIN}, handle({1, 1}, {1, 1}));
    EXPECT_EQ(index.size(), 101u);
    index.clear();
    EXPECT_EQ(index.size(), 0u);
    EXPECT_EQ(index.find({5, 5}), nullptr);
    EXPECT_EQ(index.find({INT32_MIN, INT32_MIN}), nullptr);
    index.assign({5, 5}, handle({2, 2}, {2, 2}));
    ASSERT_NE(index.find({5, 5}), nullptr);
    EXPECT_EQ(*index.find({5, 5}), handle({2, 2}, {2, 2}));
}

// Whether every lookup of `tiles` gives what its grid map holds, over the
// positions of the grid, of `also` and a few never used.
void expect_index_matches_grid(const Tiles& tiles, const Tiles& also) {
    std::vector<GridPosition> probes = {{1000, 1000}, {-7, 3}, {INT32_MIN, INT32_MIN}};
    for (const auto& [position, held] : tiles.grid()) probes.push_back(position);
    for (const auto& [position, held] : also.grid()) probes.push_back(position);
    for (const GridPosition& probe : probes) {
        const TileDefinitionHandle* in_grid = tiles.grid().get(probe);
        const TileDefinitionHandle* found = tiles.get(probe);
        ASSERT_EQ(found != nullptr, in_grid != nullptr) << probe.x << "," << probe.y;
        EXPECT_EQ(tiles.contains(probe), in_grid != nullptr) << probe.x << "," << probe.y;
        if (found != nullptr) {
            EXPECT_EQ(*found, *in_grid) << probe.x << "," << probe.y;
        }
    }
}

TEST(TilesIndex, FollowsEveryChangeOfTheGrid) {
    Tiles start;
    for (int i = 0; i < 40; ++i) start.insert({i % 8, i / 8}, handle({1, 0}, {i, -1}));
    start.insert({INT32_MIN, INT32_MIN}, handle({2, 0}, {0, 0}));

    // A stored grid to read: three cells, one of them also in `start` with
    // another handle, and one key twice.
    Tiles stored_cells;
    stored_cells.insert({0, 0}, handle({5, 5}, {5, 5}));
    stored_cells.insert({30, 30}, handle({5, 5}, {6, 6}));
    stored_cells.insert({INT32_MIN, INT32_MIN}, handle({5, 5}, {7, 7}));
    kv::Visitor writer;
    ASSERT_TRUE(stored_cells.visit("Grid", writer).has_value());
    {
        auto region = writer.enter_region("Cut");
        testing::put(writer, "Count", std::uint32_t{2});
        auto item = writer.enter_region("Item0");
        testing::put(writer, "Key", GridPosition(31, 31));
        TileDefinitionHandle value = handle({6, 6}, {0, 0});
        ASSERT_TRUE(value.visit("Value", writer).has_value());
    }

    struct Route {
        std::string_view name;
        std::function<void(Tiles&)> change;
    };
    const Route routes[] = {
        {"a new cell",
         [](Tiles& t) {
             t.insert({50, 50}, handle({3, 0}, {0, 0}));
         }},
        {"a cell replaced",
         [](Tiles& t) {
             t.insert({2, 2}, handle({3, 0}, {1, 0}));
         }},
        {"a cell removed",
         [](Tiles& t) {
             EXPECT_TRUE(t.remove({2, 2}));
         }},
        {"the free-slot key removed",
         [](Tiles& t) {
             EXPECT_TRUE(t.remove({INT32_MIN, INT32_MIN}));
         }},
        {"a missing cell removed",
         [](Tiles& t) {
             EXPECT_FALSE(t.remove({77, 77}));
         }},
        {"every cell removed in turn",
         [](Tiles& t) {
             for (int i = 0; i < 40; ++i) EXPECT_TRUE(t.remove({i % 8, i / 8}));
         }},
        {"cleared", [](Tiles& t) { t.clear(); }},
        {"read over",
         [&](Tiles& t) {
             kv::Visitor reader = testing::reader_of(writer);
             EXPECT_TRUE(t.visit("Grid", reader).has_value());
             EXPECT_EQ(t, stored_cells);
         }},
        {"a read that fails after one item",
         [&](Tiles& t) {
             kv::Visitor reader = testing::reader_of(writer);
             EXPECT_FALSE(t.visit("Cut", reader).has_value());
             EXPECT_EQ(t.size(), 1u);
         }},
        {"a read of a missing region",
         [&](Tiles& t) {
             kv::Visitor reader = testing::reader_of(writer);
             EXPECT_FALSE(t.visit("Missing", reader).has_value());
         }},
        {"written",
         [](Tiles& t) {
             kv::Visitor out;
             EXPECT_TRUE(t.visit("Grid", out).has_value());
         }},
        {"copied over", [&](Tiles& t) { t = stored_cells; }},
        {"moved over",
         [&](Tiles& t) {
             Tiles moved = stored_cells;
             t = std::move(moved);
         }},
        {"copied into a new grid, then changed",
         [](Tiles& t) {
             Tiles copy = t;
             copy.insert({60, 60}, handle({4, 0}, {0, 0}));
             t = Tiles(std::move(copy));
         }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        Tiles tiles = start;
        route.change(tiles);
        expect_index_matches_grid(tiles, start);
    }
    expect_index_matches_grid(start, stored_cells);
}

}  // namespace
}  // namespace kelvane_impl::scene::tilemap::tile_source
