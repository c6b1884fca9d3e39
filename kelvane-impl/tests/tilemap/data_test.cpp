// Tile map data: the order cells come in, which chunks bounded iteration
// visits, the saved bytes of a chunk, and the refusals of damaged records.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kelvane-core/visitor/values.hpp"
#include "kelvane-impl/scene/tilemap/data.hpp"
#include "kelvane-impl/tests/tilemap/support.hpp"

namespace kelvane_impl::scene::tilemap::data_tests {

namespace kv = kelvane_core::visitor;
using data::Chunk;
using data::TileMapData;
using testing::handle;
using testing::put;
using tile_source::GridPosition;
using tile_source::TileDefinitionHandle;

using Cells = std::vector<std::pair<GridPosition, TileDefinitionHandle>>;

Cells drain(data::TileMapDataIterator cells) {
    Cells out;
    while (auto cell = cells.next()) out.push_back(*cell);
    return out;
}

Cells sorted(Cells cells) {
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first.x, a.first.y) < std::pair(b.first.x, b.first.y);
    });
    return cells;
}

// A map of one chunk at `key` holding the given local cells.
TileMapData one_chunk(GridPosition key,
                      std::initializer_list<std::pair<GridPosition, TileDefinitionHandle>> cells) {
    TileMapData map;
    Chunk& chunk = map.content[key];
    for (const auto& [local, held] : cells) chunk.at(local) = held;
    return map;
}

TEST(TileMapDataIteration, CellsComeRowByRowFromTheBottomOfEachChunk) {
    const TileDefinitionHandle a = handle({0, 0}, {1, 1});
    const TileDefinitionHandle b = handle({2, 0}, {0, -1});
    const TileMapData map = one_chunk({16, -16}, {{{0, 1}, b}, {{3, 0}, a}});
    EXPECT_EQ(drain(map.iter()), (Cells{{{19, -16}, a}, {{16, -15}, b}}));
}

TEST(TileMapDataIteration, AnEmptyChunkIsPassedOverWhereverItComes) {
    TileMapData map;
    map.content[{0, 0}];
    map.content[{16, 0}];
    testing::put_cell(map, {40, 3}, handle({0, 0}, {1, 0}));
    testing::put_cell(map, {33, 15}, handle({0, 0}, {2, 0}));
    map.content[{48, 0}];
    EXPECT_EQ(sorted(drain(map.iter())),
              (Cells{{{33, 15}, handle({0, 0}, {2, 0})}, {{40, 3}, handle({0, 0}, {1, 0})}}));
}

TEST(TileMapDataIteration, BoundedIterationVisitsOnlyOverlappingChunks) {
    const TileDefinitionHandle t = handle({0, 0}, {0, 0});
    const struct {
        const char* what;
        GridPosition key;
        std::optional<TileRect> bounds;
        bool visited;
    } cases[] = {
        {"no bounds is no cell at all", {0, 0}, std::nullopt, false},
        {"a cell inside the chunk", {0, 0}, TileRect{{0, 0}, {1, 1}}, true},
        {"the chunk left of the origin", {-16, 0}, TileRect{{-1, 0}, {1, 1}}, true},
        {"a rectangle left of the chunk", {0, 0}, TileRect{{-17, 0}, {1, 1}}, false},
        {"a rectangle ending at the chunk", {0, 0}, TileRect{{-5, -5}, {5, 5}}, false},
        {"a rectangle touching its last row", {0, 0}, TileRect{{-5, 15}, {6, 1}}, true},
        {"a rectangle just above it", {0, 0}, TileRect{{0, 16}, {1, 1}}, false},
    };
    for (const auto& c : cases) {
        const TileMapData map = one_chunk(c.key, {{{0, 0}, t}, {{5, 5}, t}});
        const Cells cells = drain(map.bounded_iter(c.bounds));
        // All of a visited chunk's cells come, also those outside the bounds.
        EXPECT_EQ(cells.size(), c.visited ? 2u : 0u) << c.what;
    }
}

TEST(TileRects, ContainAndGrow) {
    TileRect rect = TileRect::of_cell({2, -3});
    EXPECT_TRUE(rect.contains({2, -3}));
    EXPECT_FALSE(rect.contains({3, -3}));
    rect.extend_to({-1, 4});
    EXPECT_EQ(rect, (TileRect{{-1, -3}, {4, 8}}));
    EXPECT_TRUE(rect.contains({2, 4}));
    EXPECT_FALSE(rect.contains({2, 5}));
    std::optional<TileRect> none;
    extend_to(none, {7, 7});
    EXPECT_EQ(none, TileRect::of_cell({7, 7}));
}

// ---- saved form ----

// The record a map writes under "TileMapData".
kv::Visitor written(TileMapData& map) {
    kv::Visitor writer;
    EXPECT_TRUE(map.visit("TileMapData", writer).has_value());
    return writer;
}

TEST(TileMapDataSaving, AChunkIsOneBlobOfItsHandlesAndEmptyChunksAreDropped) {
    TileMapData map = one_chunk({0, 0}, {{{0, 0}, handle({0, 0}, {3, -1})}});
    map.content[{32, 32}];
    kv::Visitor reader = testing::reader_of(written(map));
    EXPECT_EQ(map.content.size(), 1u) << "writing drops the empty chunk from memory too";

    auto region = reader.enter_region("TileMapData");
    ASSERT_TRUE(region.has_value());
    EXPECT_EQ(**kv::find_field_of<std::uint32_t>("Count", reader), 1u);
    auto item = reader.enter_region("Item0");
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(**kv::find_field_of<GridPosition>("Key", reader), GridPosition(0, 0));
    const std::vector<std::uint8_t>& blob = **kv::find_field_of<std::vector<std::uint8_t>>("Value", reader);
    ASSERT_EQ(blob.size(), 2048u);
    const std::vector<std::uint8_t> first(blob.begin(), blob.begin() + 8);
    EXPECT_EQ(first, (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0xFF, 0xFF}));
    for (std::size_t i = 8; i < blob.size(); i += 2) {
        ASSERT_EQ(blob[i], 0x00) << i;
        ASSERT_EQ(blob[i + 1], 0x80) << i;
    }
}

TEST(TileMapDataSaving, ReadsBackWhatItWrote) {
    TileMapData map;
    testing::put_cell(map, {-1, -1}, handle({-2, 7}, {300, -300}));
    testing::put_cell(map, {100, 0}, handle({0, 0}, {0, 0}));
    testing::put_cell(map, {101, 0}, handle({1, 1}, {-32768, 32767}));
    kv::Visitor reader = testing::reader_of(written(map));
    TileMapData read;
    read.content[{999, 999}];
    ASSERT_TRUE(read.visit("TileMapData", reader).has_value());
    EXPECT_EQ(read.content, map.content);
}

// A stored map whose items `items` writes after "Count" = `count`.
kv::Visitor stored_map(std::uint32_t count, const std::function<void(kv::Visitor&)>& items) {
    kv::Visitor writer;
    {
        auto region = writer.enter_region("TileMapData");
        put(writer, "Count", count);
        items(writer);
    }
    return testing::reader_of(writer);
}

void put_item(kv::Visitor& writer, std::uint32_t i, GridPosition key, std::vector<std::uint8_t> value) {
    auto item = writer.enter_region("Item" + std::to_string(i));
    put(writer, "Key", key);
    put(writer, "Value", std::move(value));
}

// 256 handles of (0, 0; n, 0), then `extra` more bytes.
std::vector<std::uint8_t> blob_of(std::uint8_t n, std::size_t extra = 0, std::size_t missing = 0) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 256; ++i) bytes.insert(bytes.end(), {0, 0, 0, 0, n, 0, 0, 0});
    bytes.resize(bytes.size() + extra - missing, 0xEE);
    return bytes;
}

TEST(TileMapDataReading, TakesWholeHandlesOnlyAndRefusesDamagedItems) {
    const struct {
        const char* what;
        std::function<void(kv::Visitor&)> items;
        std::uint32_t count;
        std::string error;  // empty: reads
        std::size_t chunks_after;
    } cases[] = {
        {"a tail of 7 bytes is ignored",
         [](kv::Visitor& w) {
             put_item(w, 0, {0, 0}, blob_of(1, 7));
         },
         1, "", 1},
        {"a byte short",
         [](kv::Visitor& w) {
             put_item(w, 0, {0, 0}, blob_of(1, 0, 1));
         },
         1, "Wrong number of handles in a chunk", 0},
        {"a whole handle too many",
         [](kv::Visitor& w) {
             put_item(w, 0, {0, 0}, blob_of(1, 8));
         },
         1, "Wrong number of handles in a chunk", 0},
        {"chunks before a failure stay",
         [](kv::Visitor& w) {
             put_item(w, 0, {0, 0}, blob_of(1));
             put_item(w, 1, {16, 0}, {1, 2, 3});
         },
         2, "Wrong number of handles in a chunk", 1},
        {"the last key reaching 2^31 - 1",
         [](kv::Visitor& w) {
             put_item(w, 0, {2147483631, 0}, blob_of(1));
         },
         1, "", 1},
        {"a key leaving no room for its cells",
         [](kv::Visitor& w) {
             put_item(w, 0, {2147483640, 0}, blob_of(1));
         },
         1, "Chunk key (2147483640, 0) leaves no room for its 16 × 16 cells", 0},
        {"the same key twice keeps the later",
         [](kv::Visitor& w) {
             put_item(w, 0, {0, 0}, blob_of(1));
             put_item(w, 1, {0, 0}, blob_of(2));
         },
         2, "", 1},
        {"an item missing",
         [](kv::Visitor& w) {
             put_item(w, 0, {0, 0}, blob_of(1));
         },
         2, "Item1", 1},
    };
    for (const auto& c : cases) {
        kv::Visitor reader = stored_map(c.count, c.items);
        TileMapData map;
        const auto result = map.visit("TileMapData", reader);
        if (c.error.empty()) {
            EXPECT_TRUE(result.has_value()) << c.what << ": " << result.error().to_string();
        } else {
            ASSERT_FALSE(result.has_value()) << c.what;
            EXPECT_NE(result.error().to_string().find(c.error), std::string::npos)
                << c.what << ": " << result.error().to_string();
        }
        EXPECT_EQ(map.content.size(), c.chunks_after) << c.what;
    }
    kv::Visitor twice = stored_map(2, [](kv::Visitor& w) {
        put_item(w, 0, {0, 0}, blob_of(1));
        put_item(w, 1, {0, 0}, blob_of(2));
    });
    TileMapData map;
    ASSERT_TRUE(map.visit("TileMapData", twice).has_value());
    EXPECT_EQ(map.content.at({0, 0}).at({5, 5}), handle({0, 0}, {2, 0}));
}

TEST(TileMapDataReading, AValueOfAnotherKindIsRefusedByTheVisitor) {
    kv::Visitor reader = stored_map(1, [](kv::Visitor& w) {
        auto item = w.enter_region("Item0");
        put(w, "Key", GridPosition(0, 0));
        put(w, "Value", std::uint32_t{7});
    });
    TileMapData map;
    const auto result = map.visit("TileMapData", reader);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().to_string().find("BinaryBlob"), std::string::npos) << result.error().to_string();
}

}  // namespace kelvane_impl::scene::tilemap::data_tests
