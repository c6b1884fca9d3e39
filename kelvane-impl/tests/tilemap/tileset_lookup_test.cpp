// Tile set lookups: what a position resolves to and whose data it reads,
// without allocating, and the transform map built from transform-set pages.

#include <gtest/gtest.h>

#include "common/tests/support/counting_allocator.hpp"
#include "kelvane-impl/scene/tilemap/tileset.hpp"
#include "kelvane-impl/tests/tilemap/support.hpp"

namespace kelvane_impl::scene::tilemap::tileset {
namespace {

namespace kv = kelvane_core::visitor;

using testing::handle;
namespace position = tile_source::tile_set_position;

// Freeform page (0, 0) with tile (1, 1); atlas page (1, 0) with data for
// cell (0, -1) only; transform-set page (2, 0) pointing at both and at a
// cell of transform-set page (3, 0); a freeform page too far to address.
TileSet lookup_tile_set() {
    TileSet set;
    set.pages.emplace(GridPosition(0, 0),
                      testing::freeform_page({{{1, 1}, testing::colored(10)}}, handle({0, 0}, {1, 1})));
    set.pages.emplace(GridPosition(1, 0), testing::atlas_page({{{0, -1}, testing::colored(20)}}));
    set.pages.emplace(GridPosition(2, 0), testing::transform_page({{{0, 0}, handle({0, 0}, {1, 1})},
                                                                   {{1, 0}, handle({3, 0}, {0, 0})},
                                                                   {{2, 0}, handle({1, 0}, {0, -1})},
                                                                   {{3, 0}, handle({0, 0}, {7, 7})}}));
    set.pages.emplace(GridPosition(3, 0), testing::transform_page({{{0, 0}, handle({1, 0}, {0, -1})}}));
    set.pages.emplace(GridPosition(40000, 0), testing::freeform_page({{{0, 0}, testing::colored(30)}}));
    set.pages.emplace(GridPosition(0, 40000), testing::transform_page({{{0, 0}, handle({0, 0}, {1, 1})}}));
    return set;
}

TEST(TileSetLookups, ResolveEachKindOfPosition) {
    struct Case {
        std::string_view name;
        TileSetPosition position;
        std::optional<TileDefinitionHandle> redirect;
        std::optional<std::uint8_t> red;  // the colour of the data found
    };
    const Case cases[] = {
        {"a freeform tile", position::Tile{{0, 0}, {1, 1}}, handle({0, 0}, {1, 1}), 10},
        {"an empty freeform cell", position::Tile{{0, 0}, {5, 5}}, std::nullopt, std::nullopt},
        {"an atlas cell with data", position::Tile{{1, 0}, {0, -1}}, handle({1, 0}, {0, -1}), 20},
        {"an atlas cell without data", position::Tile{{1, 0}, {1, -1}}, std::nullopt, std::nullopt},
        {"a transform cell holding a freeform tile", position::Tile{{2, 0}, {0, 0}}, handle({0, 0}, {1, 1}),
         10},
        {"a transform cell holding an atlas cell", position::Tile{{2, 0}, {2, 0}}, handle({1, 0}, {0, -1}),
         20},
        {"a transform cell naming another transform cell", position::Tile{{2, 0}, {1, 0}},
         handle({3, 0}, {0, 0}), std::nullopt},
        {"a transform cell naming a tile that is not there", position::Tile{{2, 0}, {3, 0}},
         handle({0, 0}, {7, 7}), std::nullopt},
        {"an empty transform cell", position::Tile{{2, 0}, {9, 0}}, std::nullopt, std::nullopt},
        {"a page through its icon", position::Page{{0, 0}}, handle({0, 0}, {1, 1}), 10},
        {"a page whose icon names nothing", position::Page{{1, 0}}, std::nullopt, std::nullopt},
        {"a missing page", position::Page{{9, 9}}, std::nullopt, std::nullopt},
        {"a cell of a missing page", position::Tile{{9, 9}, {0, 0}}, std::nullopt, std::nullopt},
        {"a page past 16 bits", position::Tile{{40000, 0}, {0, 0}}, std::nullopt, std::nullopt},
        {"a transform page past 16 bits still redirects", position::Tile{{0, 40000}, {0, 0}},
         handle({0, 0}, {1, 1}), 10},
    };
    const TileSet set = lookup_tile_set();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t before = common::testing::allocations_made_on_this_thread();
        const std::optional<TileDefinitionHandle> redirect = set.redirect_handle(c.position);
        const TileData* data = set.get_tile_data(c.position);
        EXPECT_EQ(common::testing::allocations_made_on_this_thread(), before) << "a lookup allocated";
        EXPECT_EQ(redirect, c.redirect);
        ASSERT_EQ(data != nullptr, c.red.has_value());
        if (data != nullptr) {
            EXPECT_EQ(data->color.r, *c.red);
        }
    }
    // The page past 16 bits is still there to list.
    EXPECT_NE(set.page({40000, 0}), nullptr);
}

// A transform cell's lookups read the page as it is now: every edit of its
// cells, a page put in its place, a page taken out and a copy of the set.
TEST(TileSetLookups, TransformCellsFollowEditsOfTheirPage) {
    TileSet set = lookup_tile_set();
    const position::Tile cell{{2, 0}, {2, 0}};
    const auto red_at = [&](const TileSet& s, const position::Tile& at) -> std::optional<std::uint8_t> {
        const TileData* data = s.get_tile_data(at);
        return data != nullptr ? std::optional(data->color.r) : std::nullopt;
    };
    const auto cells = [&]() -> tile_source::Tiles& {
        return std::get<page_source::Transform>(set.pages.at(GridPosition(2, 0)).source).value.tiles;
    };
    ASSERT_EQ(red_at(set, cell), 20);

    cells().insert({2, 0}, handle({0, 0}, {1, 1}));
    EXPECT_EQ(red_at(set, cell), 10) << "a cell given another tile";
    EXPECT_EQ(set.redirect_handle(cell), handle({0, 0}, {1, 1}));
    cells().insert({5, 5}, handle({1, 0}, {0, -1}));
    EXPECT_EQ(red_at(set, position::Tile{{2, 0}, {5, 5}}), 20) << "a new cell";
    ASSERT_TRUE(cells().remove({2, 0}));
    EXPECT_EQ(red_at(set, cell), std::nullopt) << "a cell taken out";
    EXPECT_EQ(set.redirect_handle(cell), std::nullopt);

    const TileSet copy = set;
    cells().clear();
    EXPECT_EQ(red_at(set, position::Tile{{2, 0}, {5, 5}}), std::nullopt) << "every cell taken out";
    EXPECT_EQ(red_at(copy, position::Tile{{2, 0}, {5, 5}}), 20) << "a copy keeps its own cells";
    const auto clone = copy.try_clone_box();
    EXPECT_EQ(red_at(dynamic_cast<const TileSet&>(*clone), position::Tile{{2, 0}, {5, 5}}), 20);

    set.pages.insert_or_assign(GridPosition(2, 0),
                               testing::transform_page({{{2, 0}, handle({1, 0}, {0, -1})}}));
    EXPECT_EQ(red_at(set, cell), 20) << "a page put in its place";
    set.pages.erase(GridPosition(2, 0));
    EXPECT_EQ(red_at(set, cell), std::nullopt) << "the page taken out";
}

TEST(TileSetTransformMap, KeepsTheFirstCellInRowOrderWhateverTheHashOrder) {
    const TileDefinitionHandle tile = handle({5, 5}, {0, 0});
    const TileDefinitionHandle other = handle({5, 5}, {1, 0});
    struct Case {
        std::string_view name;
        std::vector<std::pair<GridPosition, GridPosition>> cells;  // (page, cell) holding `tile`
        std::optional<TileDefinitionHandle> kept;
    };
    const std::vector<Case> cases = {
        {"one cell", {{{0, 0}, {3, 0}}}, handle({0, 0}, {3, 0})},
        {"larger tile y first",
         {{{0, 0}, {3, 0}}, {{0, 0}, {1, 0}}, {{0, 0}, {2, 1}}},
         handle({0, 0}, {2, 1})},
        {"smaller tile x on one row",
         {{{0, 0}, {3, 0}}, {{0, 0}, {-4, 0}}, {{0, 0}, {1, 0}}},
         handle({0, 0}, {-4, 0})},
        {"larger page y before any cell", {{{0, 0}, {0, 9}}, {{4, 1}, {7, -5}}}, handle({4, 1}, {7, -5})},
        {"smaller page x on one page row", {{{4, 1}, {0, 9}}, {{-2, 1}, {7, -5}}}, handle({-2, 1}, {7, -5})},
        {"pages and cells past 16 bits give nothing",
         {{{0, 40000}, {0, 0}}, {{0, 0}, {70000, 0}}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TileSet set;
        for (const auto& [page, cell] : c.cells) {
            auto [entry, inserted] = set.pages.try_emplace(page, testing::transform_page({}));
            auto& tiles = std::get<page_source::Transform>(entry->second.source).value.tiles;
            tiles.insert(cell, tile);
            tiles.insert(cell + GridPosition(0, 100), other);
        }
        set.rebuild_transform_map();
        const auto found = set.transform_map.find(tile);
        ASSERT_EQ(found != set.transform_map.end(), c.kept.has_value());
        if (c.kept) {
            EXPECT_EQ(found->second, *c.kept);
        }
    }
}

TEST(TileSetCopies, CloneKeepsPagesCachesAndFlag) {
    TileSet set = lookup_tile_set();
    set.rebuild_transform_map();
    set.change_flag.changed = true;
    const auto clone = set.try_clone_box();
    const auto* copy = dynamic_cast<const TileSet*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->pages, set.pages);
    EXPECT_EQ(copy->transform_map, set.transform_map);
    EXPECT_TRUE(copy->change_flag.changed);
    EXPECT_TRUE(set.can_be_saved());
    EXPECT_EQ(set.type_uuid().to_string(), "7b7e057b-a41e-4150-ab3b-0ae99f4024f0");
    const std::string text = copy->debug();
    EXPECT_TRUE(
        text.starts_with("TileSet { animation_map: AnimationCache { 0 handles, 0 rows }, transform_map: 4 "
                         "entries, pages: {"))
        << text;
    EXPECT_NE(text.find("TileDefinitionHandle(0,0;1,1)"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("change_flag: ChangeFlag(true) }")) << text;
}

}  // namespace
}  // namespace kelvane_impl::scene::tilemap::tileset
