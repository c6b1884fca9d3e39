// Tile handles and grid maps: the handle's range rule and text, and the
// stored grid map read back over a map that already held entries.

#include <gtest/gtest.h>

#include "kelvane-impl/scene/tilemap/tile_source.hpp"
#include "kelvane-impl/tests/tilemap/support.hpp"

namespace kelvane_impl::scene::tilemap::tile_source {
namespace {

namespace kv = kelvane_core::visitor;

using testing::put;
using testing::reader_of;

TEST(TileDefinitionHandleText, PrintsPageThenTileWithoutSpaces) {
    struct Case {
        GridPosition page, tile;
        std::string_view text;
    };
    const Case cases[] = {
        {{0, 0}, {0, 0}, "TileDefinitionHandle(0,0;0,0)"},
        {{-1, 2}, {5, -7}, "TileDefinitionHandle(-1,2;5,-7)"},
        {{0, 0}, {3, -1}, "TileDefinitionHandle(0,0;3,-1)"},
        {{-32768, 32767}, {0, 0}, "TileDefinitionHandle(-32768,32767;0,0)"},
    };
    for (const Case& c : cases) {
        const auto made = TileDefinitionHandle::try_new(c.page, c.tile);
        ASSERT_TRUE(made.has_value()) << c.text;
        EXPECT_EQ(debug_text(*made), c.text);
        EXPECT_EQ(kelvane_core::reflect::Ref::of(*made).debug_text(), c.text);
    }
}

TEST(TileDefinitionHandleRange, MadeOnlyWhenEveryNumberFitsSixteenBits) {
    struct Case {
        GridPosition page, tile;
        bool made;
    };
    const Case cases[] = {
        {{40000, 0}, {0, 0}, false},      {{40000, 0}, {-5, 9}, false},
        {{-32768, 32767}, {0, 0}, true},  {{0, 0}, {32768, 0}, false},
        {{0, 0}, {0, -32769}, false},     {{0, -32769}, {0, 0}, false},
        {{0, 0}, {-32768, -32768}, true}, {{32767, 32767}, {32767, 32767}, true},
        {{INT32_MIN, 0}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        const auto made = TileDefinitionHandle::try_new(c.page, c.tile);
        EXPECT_EQ(made.has_value(), c.made)
            << c.page.x << "," << c.page.y << ";" << c.tile.x << "," << c.tile.y;
        if (made) {
            EXPECT_EQ(made->page_position(), c.page);
            EXPECT_EQ(made->tile_position(), c.tile);
            EXPECT_EQ(made->widen().page, c.page);
            EXPECT_EQ(made->widen().tile, c.tile);
        }
    }
    EXPECT_TRUE(TileDefinitionHandle::empty().is_empty());
    EXPECT_EQ(debug_text(TileDefinitionHandle::empty()), "TileDefinitionHandle(-32768,-32768;-32768,-32768)");
    EXPECT_FALSE(TileDefinitionHandle{}.is_empty());
}

TEST(TileDefinitionHandleStored, RoundTripsAndNeedsBothFields) {
    kv::Visitor writer;
    TileDefinitionHandle written = testing::handle({-1, 2}, {5, -7});
    ASSERT_TRUE(written.visit("Handle", writer).has_value());
    {
        auto region = writer.enter_region("OnlyPage");
        put(writer, "Page", glm::i16vec2(1, 1));
    }
    kv::Visitor reader = reader_of(writer);
    TileDefinitionHandle read;
    ASSERT_TRUE(read.visit("Handle", reader).has_value());
    EXPECT_EQ(read, written);
    TileDefinitionHandle partial;
    EXPECT_FALSE(partial.visit("OnlyPage", reader).has_value());
}

// A stored grid of handles under "Grid" with `count` and the given items.
kv::Visitor stored_grid(std::uint32_t count,
                        std::initializer_list<std::pair<GridPosition, TileDefinitionHandle>> items) {
    kv::Visitor writer;
    {
        auto region = writer.enter_region("Grid");
        put(writer, "Count", count);
        std::size_t i = 0;
        for (auto [key, value] : items) {
            auto item = writer.enter_region("Item" + std::to_string(i++));
            put(writer, "Key", key);
            EXPECT_TRUE(value.visit("Value", writer).has_value());
        }
    }
    return reader_of(writer);
}

TEST(TileGridMapStored, ReadsOverWhatTheMapHeld) {
    const TileDefinitionHandle a = testing::handle({0, 0}, {1, 1});
    const TileDefinitionHandle b = testing::handle({2, 0}, {3, -1});
    Tiles before;
    before.insert({9, 9}, a);

    {
        SCOPED_TRACE("Count 0 clears the map");
        Tiles tiles = before;
        kv::Visitor reader = stored_grid(0, {});
        ASSERT_TRUE(tiles.visit("Grid", reader).has_value());
        EXPECT_TRUE(tiles.empty());
    }
    {
        SCOPED_TRACE("two items with one key keep the later");
        Tiles tiles = before;
        kv::Visitor reader = stored_grid(2, {{{4, 5}, a}, {{4, 5}, b}});
        ASSERT_TRUE(tiles.visit("Grid", reader).has_value());
        ASSERT_EQ(tiles.size(), 1u);
        EXPECT_EQ(*tiles.get({4, 5}), b);
    }
    {
        SCOPED_TRACE("a Count above the items fails, keeping the items read");
        Tiles tiles = before;
        kv::Visitor reader = stored_grid(3, {{{1, 2}, a}, {{3, 4}, b}});
        const auto result = tiles.visit("Grid", reader);
        ASSERT_FALSE(result.has_value());
        EXPECT_NE(result.error().to_string().find("Item2"), std::string::npos) << result.error().to_string();
        EXPECT_EQ(tiles.size(), 2u);
        EXPECT_FALSE(tiles.contains({9, 9}));
    }
    {
        SCOPED_TRACE("a huge Count with no items allocates nothing for it and fails");
        Tiles tiles = before;
        kv::Visitor reader = stored_grid(UINT32_MAX, {});
        EXPECT_FALSE(tiles.visit("Grid", reader).has_value());
        EXPECT_TRUE(tiles.empty());
    }
}

TEST(TileGridMapStored, RoundTripsEveryEntry) {
    Tiles tiles;
    for (int i = 0; i < 20; ++i) tiles.insert({i, -i}, testing::handle({i, 1}, {-i, 2}));
    kv::Visitor writer;
    ASSERT_TRUE(tiles.visit("Grid", writer).has_value());
    kv::Visitor reader = reader_of(writer);
    Tiles read;
    ASSERT_TRUE(read.visit("Grid", reader).has_value());
    EXPECT_EQ(read, tiles);
}

TEST(TileGridMapReflection, NamesTheValueType) {
    EXPECT_EQ(
        kelvane_core::reflect::Reflector<TileGridMap<TileDefinitionHandle>>::type_name,
        "kelvane_impl::scene::tilemap::tile_source::TileGridMap<kelvane_impl::scene::tilemap::tile_source::"
        "TileDefinitionHandle>");
    Tiles tiles;
    tiles.insert({0, 1}, testing::handle({0, 0}, {3, -1}));
    EXPECT_EQ(debug_text(tiles), "Tiles(TileGridMap({[0, 1]: TileDefinitionHandle(0,0;3,-1)}))");
}

}  // namespace
}  // namespace kelvane_impl::scene::tilemap::tile_source
