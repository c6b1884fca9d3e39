// Animated tiles: the rows found on animation pages, the frame a tile shows
// at a time, and which row a tile follows when several hold it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "common/tests/support/counting_allocator.hpp"
#include "kelvane-impl/scene/tilemap/tileset.hpp"
#include "kelvane-impl/tests/tilemap/support.hpp"

namespace kelvane_impl::scene::tilemap::tileset {
namespace {

namespace kv = kelvane_core::visitor;

using testing::handle;

// Tiles of a freeform page (9, 9) that the animation cells show.
TileDefinitionHandle frame_tile(int i) {
    return handle({9, 9}, {i, 0});
}

TileSet animated(std::initializer_list<std::pair<GridPosition, TileSetPage>> pages) {
    TileSet set;
    for (const auto& [position, page] : pages) set.pages.emplace(position, page);
    set.rebuild_transform_map();
    set.rebuild_animation_cache();
    return set;
}

TEST(AnimationRows, ARowRunsUntilTheFirstEmptyCell) {
    const TileSet set = animated({{{0, 0},
                                   testing::animation_page({{{0, 0}, frame_tile(0)},
                                                            {{1, 0}, frame_tile(1)},
                                                            {{2, 0}, frame_tile(2)},
                                                            {{5, 0}, frame_tile(5)}})}});
    std::vector<Animation> rows = set.animation_map.animations;
    std::sort(rows.begin(), rows.end(),
              [](const Animation& a, const Animation& b) { return a.start.tile.x < b.start.tile.x; });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Animation{handle({0, 0}, {0, 0}), 3}));
    EXPECT_EQ(rows[1], (Animation{handle({0, 0}, {5, 0}), 1}));
    EXPECT_EQ(set.animation_map.handle_to_animation.at(frame_tile(2)).offset, 2);
    EXPECT_EQ(set.animation_map.handle_to_animation.at(frame_tile(5)).offset, 0);
}

TEST(AnimatedVersion, FramesFollowTheClockInStep) {
    const TileSet set = animated({{{0, 0},
                                   testing::animation_page({{{0, 0}, frame_tile(0)},
                                                            {{1, 0}, frame_tile(1)},
                                                            {{2, 0}, frame_tile(2)},
                                                            {{3, 0}, frame_tile(3)},
                                                            {{7, 0}, frame_tile(7)}})}});
    struct Case {
        int tile;        // the tile asked for
        float twelfths;  // the time in twelfths of a second
        int shown;
    };
    const Case cases[] = {
        {0, 0, 0},  {0, 1, 1},  {0, 2, 2},  {0, 3, 3},  {0, 4, 0},       {0, 0.5f, 0},
        {0, 13, 1}, {0, -1, 3}, {0, -4, 0}, {0, -5, 3}, {2, 0, 2},       {2, 1, 3},
        {2, 2, 0},  {3, -1, 2}, {7, 0, 7},  {7, 5, 7},  {7, -123.5f, 7},
    };
    for (const Case& c : cases) {
        const float time = c.twelfths / 12.0f;
        const std::uint64_t before = common::testing::allocations_made_on_this_thread();
        const auto shown = set.get_animated_version(time, frame_tile(c.tile));
        EXPECT_EQ(common::testing::allocations_made_on_this_thread(), before);
        EXPECT_EQ(shown, frame_tile(c.shown)) << "tile " << c.tile << " at " << c.twelfths << "/12 s";
    }
    EXPECT_EQ(set.get_animated_version(0.0f, handle({9, 9}, {4, 0})), std::nullopt);
}

TEST(AnimatedVersion, NoRateOrNoNumberShowsTheTilesOwnCell) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float frame_rate;
        float time;
    };
    const Case cases[] = {{0.0f, 5.0f},  {0.0f, -3.0f}, {12.0f, nan}, {12.0f, inf},
                          {12.0f, -inf}, {nan, 1.0f},   {inf, 1.0f}};
    for (const Case& c : cases) {
        const TileSet set =
            animated({{{0, 0},
                       testing::animation_page(
                           {{{0, 0}, frame_tile(0)}, {{1, 0}, frame_tile(1)}, {{2, 0}, frame_tile(2)}},
                           c.frame_rate)}});
        EXPECT_EQ(set.get_animated_version(c.time, frame_tile(1)), frame_tile(1))
            << "rate " << c.frame_rate << " time " << c.time;
    }
}

TEST(AnimationIndex, ATileThatBeginsARowFollowsThatRow) {
    // Tile 2 is frame 2 of the row on y = 0 and frame 0 of the row on y = -1
    // (later in row order), in either page layout.
    for (const int first_row_y : {0, -1}) {
        const int second_row_y = -1 - first_row_y;
        const TileSet set = animated({{{0, 0},
                                       testing::animation_page({{{0, first_row_y}, frame_tile(0)},
                                                                {{1, first_row_y}, frame_tile(1)},
                                                                {{2, first_row_y}, frame_tile(2)},
                                                                {{0, second_row_y}, frame_tile(2)},
                                                                {{1, second_row_y}, frame_tile(6)}})}});
        const AnimationRef ref = set.animation_map.handle_to_animation.at(frame_tile(2));
        EXPECT_EQ(ref.offset, 0);
        EXPECT_EQ(set.animation_map.animations[ref.index].start, handle({0, 0}, {0, second_row_y}));
        EXPECT_EQ(set.get_animated_version(1.0f / 12.0f, frame_tile(2)), frame_tile(6));
    }
}

TEST(AnimationIndex, TiesGoToTheRowFirstFromTheTopLeft) {
    // Two rows start with tile 0; the winner's second frame is tile 1, the
    // loser's tile 2. Each case is tried both ways round.
    struct Row {
        GridPosition page, cell;
    };
    struct Case {
        std::string_view name;
        Row winner, loser;
    };
    const Case cases[] = {
        {"larger page y", {{3, 1}, {0, 0}}, {{0, 0}, {0, 5}}},
        {"smaller page x", {{-1, 0}, {0, -9}}, {{2, 0}, {0, 5}}},
        {"larger tile y", {{0, 0}, {4, 2}}, {{0, 0}, {0, 1}}},
        {"smaller tile x", {{0, 0}, {-6, 2}}, {{0, 0}, {4, 2}}},
    };
    for (const Case& c : cases) {
        for (const bool winner_first : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (winner_first ? ", winner first" : ", loser first"));
            TileSet set;
            const Row rows[2] = {winner_first ? c.winner : c.loser, winner_first ? c.loser : c.winner};
            for (const Row& row : rows) {
                const bool wins = &row == &rows[0] ? winner_first : !winner_first;
                auto [entry, inserted] = set.pages.try_emplace(row.page, testing::animation_page({}));
                auto& tiles = std::get<page_source::Animation>(entry->second.source).value.tiles;
                tiles.insert(row.cell, frame_tile(0));
                tiles.insert(row.cell + GridPosition(1, 0), frame_tile(wins ? 1 : 2));
            }
            set.rebuild_animation_cache();
            EXPECT_EQ(set.get_animated_version(1.0f / 12.0f, frame_tile(0)), frame_tile(1));
        }
    }
}

TEST(AnimationRows, PositionsPastSixteenBitsAreSkipped) {
    const TileSet set =
        animated({{{0, 40000}, testing::animation_page({{{0, 0}, frame_tile(0)}, {{1, 0}, frame_tile(1)}})},
                  {{0, 0},
                   testing::animation_page({{{32766, 0}, frame_tile(3)},
                                            {{32767, 0}, frame_tile(4)},
                                            {{32768, 0}, frame_tile(5)},
                                            {{70000, 0}, frame_tile(6)}})}});
    ASSERT_EQ(set.animation_map.animations.size(), 1u);
    EXPECT_EQ(set.animation_map.animations[0], (Animation{handle({0, 0}, {32766, 0}), 3}));
    EXPECT_FALSE(set.animation_map.handle_to_animation.contains(frame_tile(0)));
    EXPECT_FALSE(set.animation_map.handle_to_animation.contains(frame_tile(5)));
    EXPECT_FALSE(set.animation_map.handle_to_animation.contains(frame_tile(6)));
    EXPECT_EQ(set.get_animated_version(0.0f, frame_tile(4)), frame_tile(4));
    // The third frame lies past the handles' reach but still on the page.
    EXPECT_EQ(set.get_animated_version(1.0f / 12.0f, frame_tile(4)), frame_tile(5));
}

// The index holds hundreds of tiles (it rehashes several times on the
// way), the handle of no tile among them, and after a rebuild it answers for
// the cells as they are now, not as they were.
TEST(AnimationIndex, FindsEveryFrameAndFollowsARebuild) {
    constexpr int frames = 300;
    TileSetPage page = testing::animation_page({});
    auto& tiles = std::get<page_source::Animation>(page.source).value.tiles;
    for (int x = 0; x < frames; ++x) tiles.insert(GridPosition(x, 0), frame_tile(x));
    tiles.insert(GridPosition(0, 5), TileDefinitionHandle::empty());
    TileSet set = animated({{{0, 0}, page}});
    const auto& index = set.animation_map.handle_to_animation;
    ASSERT_EQ(index.size(), static_cast<std::size_t>(frames) + 1);
    for (int x = 0; x < frames; ++x) {
        ASSERT_TRUE(index.contains(frame_tile(x))) << x;
        EXPECT_EQ(index.at(frame_tile(x)).offset, x);
    }
    EXPECT_EQ(index.at(TileDefinitionHandle::empty()).offset, 0);
    EXPECT_FALSE(index.contains(frame_tile(frames)));
    EXPECT_FALSE(index.contains(handle({0, 0}, {0, 0})));
    EXPECT_THROW(static_cast<void>(index.at(frame_tile(-1))), std::out_of_range);
    EXPECT_EQ(set.get_animated_version(1.0f / 12.0f, frame_tile(frames - 1)), frame_tile(0));

    // Equal whatever the order the tiles went in.
    AnimationCache reversed;
    for (int x = frames - 1; x >= 0; --x)
        reversed.handle_to_animation.try_emplace(frame_tile(x), index.at(frame_tile(x)));
    reversed.handle_to_animation.try_emplace(TileDefinitionHandle::empty(),
                                             index.at(TileDefinitionHandle::empty()));
    reversed.animations = set.animation_map.animations;
    EXPECT_EQ(reversed, set.animation_map);

    // Cutting the row at x = 100: the tiles past the cut start a row of their
    // own and the removed tile is no longer animated.
    auto& live = std::get<page_source::Animation>(set.pages.at(GridPosition(0, 0)).source).value.tiles;
    ASSERT_TRUE(live.remove(GridPosition(100, 0)));
    set.rebuild_animation_cache();
    EXPECT_EQ(index.size(), static_cast<std::size_t>(frames));
    EXPECT_FALSE(index.contains(frame_tile(100)));
    EXPECT_EQ(index.at(frame_tile(99)).offset, 99);
    EXPECT_EQ(index.at(frame_tile(101)).offset, 0);
    EXPECT_EQ(set.get_animated_version(1.0f / 12.0f, frame_tile(99)), frame_tile(0));
    EXPECT_EQ(set.get_animated_version(1.0f / 12.0f, frame_tile(101)), frame_tile(102));
    EXPECT_EQ(set.get_animated_version(0.0f, frame_tile(100)), std::nullopt);
}

// The rebuild lists the pages whose tiles are frames, and a tile of any other
// page is answered without the index; an index made by hand, without the
// list, is looked up for every tile.
TEST(AnimationIndex, ListsThePagesOfItsFramesAndAnswersOthersWithoutIt) {
    const TileDefinitionHandle other_page = handle({4, -2}, {1, 0});
    TileSet set = animated({{{0, 0},
                             testing::animation_page({{{0, 0}, frame_tile(0)},
                                                      {{1, 0}, frame_tile(1)},
                                                      {{2, 0}, other_page},
                                                      {{0, 3}, frame_tile(7)}})}});
    EXPECT_EQ(set.animation_map.pages_with_frames,
              (std::vector<glm::i16vec2>{glm::i16vec2(4, -2), glm::i16vec2(9, 9)}));
    EXPECT_TRUE(set.animation_map.may_hold(frame_tile(5)));
    EXPECT_FALSE(set.animation_map.may_hold(handle({9, 8}, {0, 0})));
    EXPECT_EQ(set.get_animated_version(1.0f / 12.0f, other_page), frame_tile(0));
    EXPECT_EQ(set.get_animated_version(0.0f, handle({0, 0}, {0, 0})), std::nullopt) << "a cell, not a frame";

    // By hand: the same index and rows, no page list.
    AnimationCache by_hand;
    by_hand.handle_to_animation = set.animation_map.handle_to_animation;
    by_hand.animations = set.animation_map.animations;
    EXPECT_EQ(by_hand, set.animation_map);
    set.animation_map = by_hand;
    EXPECT_TRUE(set.animation_map.may_hold(handle({9, 8}, {0, 0})));
    EXPECT_EQ(set.get_animated_version(1.0f / 12.0f, other_page), frame_tile(0));
    EXPECT_EQ(set.get_animated_version(2.0f / 12.0f, frame_tile(0)), other_page);
}

}  // namespace
}  // namespace kelvane_impl::scene::tilemap::tileset
