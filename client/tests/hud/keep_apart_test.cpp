// The HUD's rule of what stands where, on plain rectangles: the higher
// priority stands, the lower moves to the nearest free place or waits.
#include <gtest/gtest.h>

#include <vector>

#include "client/hud/keep_apart.hpp"

namespace client::hud {
namespace {

constexpr glm::vec2 WINDOW{640, 360};

TEST(KeepApart, TheLowerOfTwoThatCrossMovesOrWaits) {
    const Rect timer{220, 24, 200, 50};
    struct Case {
        const char* what;
        Piece second;
        bool shown;
        Rect at;
    };
    const std::vector<Case> cases{
        {"clear of it: stays", {"a", {0, 100, 100, 20}, Moves::Anywhere}, true, {0, 100, 100, 20}},
        {"crossing it from below: moves down under it with the gap",
         {"a", {250, 60, 100, 20}, Moves::Up_down},
         true,
         {250, 78, 100, 20}},
        {"too tall for under or over it, a line moves beside it",
         {"a", {300, 0, 100, 340}, Moves::Anywhere},
         true,
         {424, 0, 100, 340}},
        {"too tall, a centred one takes a place beside it too",
         {"a", {300, 0, 100, 340}, Moves::Up_down},
         true,
         {424, 0, 100, 340}},
        {"too tall and too wide for beside it: waits",
         {"a", {100, 0, 440, 340}, Moves::Up_down},
         false,
         {100, 0, 440, 340}},
        {"one that never moves waits", {"a", {250, 60, 100, 20}, Moves::Never}, false, {250, 60, 100, 20}},
        {"past the window's right edge: held inside it",
         {"a", {600, 200, 100, 20}, Moves::Anywhere},
         true,
         {540, 200, 100, 20}},
        {"wider than the window: waits", {"a", {0, 200, 700, 20}, Moves::Anywhere}, false, {0, 200, 700, 20}},
        {"empty: shows nothing and stands in no one's way", {"a", {}, Moves::Never}, true, {}},
    };
    for (const Case& c : cases) {
        const std::vector<Piece> pieces{{"timer", timer, Moves::Up_down}, c.second};
        const std::vector<Standing> at = keep_apart(pieces, WINDOW, 4.0f);
        ASSERT_EQ(at.size(), 2u);
        EXPECT_TRUE(at[0].shown) << c.what;
        EXPECT_EQ(at[0].r, timer) << c.what << ": the higher never moves";
        EXPECT_EQ(at[1].shown, c.shown) << c.what;
        EXPECT_EQ(at[1].r, c.at) << c.what << ": at " << at[1].r.x << ", " << at[1].r.y;
    }
}

// A piece that shrinks is drawn a tenth smaller at a time about its top
// middle, where it stands or at the nearest free place, down to its least
// share; with no room even there it waits.
TEST(KeepApart, OneThatShrinksTakesTheLargestShareThatHasRoom) {
    // A dial on the left, the room right of it 186 wide with the gap.
    const Rect dial{0, 0, 450, 360};
    struct Case {
        const char* what;
        float least;
        bool shown;
        float fit;
    };
    const std::vector<Case> cases{
        {"down to half: no room for it, it waits", 0.5f, false, 1.0f},
        {"down to a quarter: drawn at the largest share that fits beside the dial", 0.25f, true, 0.4f},
        {"its least share between two tenths is tried last", 0.45f, true, 0.45f},
    };
    for (const Case& c : cases) {
        Piece banner{"banner", {120, 100, 400, 200}, Moves::Anywhere, false, true, c.least};
        const std::vector<Piece> pieces{{"dial", dial, Moves::Stands}, banner};
        const std::vector<Standing> at = keep_apart(pieces, WINDOW, 4.0f);
        ASSERT_EQ(at.size(), 2u);
        EXPECT_EQ(at[1].shown, c.shown) << c.what;
        if (!c.shown) continue;
        EXPECT_FLOAT_EQ(at[1].fit, c.fit) << c.what;
        EXPECT_FLOAT_EQ(at[1].r.width, 400.0f * c.fit) << c.what;
        EXPECT_FLOAT_EQ(at[1].r.height, 200.0f * c.fit) << c.what;
        EXPECT_GE(at[1].r.x, dial.x + dial.width + 4.0f) << c.what << ": beside the dial with the gap";
        EXPECT_LE(at[1].r.x + at[1].r.width, WINDOW.x) << c.what;
    }
}

// Under the scoreboard everything waits where it is, even what could move
// or stand whatever it crosses; what it leaves clear stays.
TEST(KeepApart, WhatTheScoreboardCrossesWaitsUnderIt) {
    const std::vector<Piece> pieces{{"tab", {100, 60, 440, 280}, Moves::Stands, true},
                                    {"dial", {40, 200, 200, 150}, Moves::Stands},
                                    {"notice", {200, 100, 240, 20}, Moves::Anywhere},
                                    {"map", {560, 24, 60, 20}, Moves::Anywhere}};
    const std::vector<Standing> at = keep_apart(pieces, WINDOW, 4.0f);
    EXPECT_TRUE(at[0].shown);
    EXPECT_FALSE(at[1].shown);
    EXPECT_FALSE(at[2].shown);
    EXPECT_EQ(at[2].r, pieces[2].r);
    EXPECT_TRUE(at[3].shown);
}

// A piece that moves lands where nothing that stood before it is, and each
// after it makes way for it in turn.
TEST(KeepApart, MovedPiecesStandInTheWayOfLaterOnes) {
    const std::vector<Piece> pieces{{"dial", {44, 200, 200, 140}, Moves::Stands},
                                    {"notice", {170, 210, 300, 28}, Moves::Anywhere},
                                    {"hint", {170, 190, 300, 28}, Moves::Anywhere}};
    const std::vector<Standing> at = keep_apart(pieces, WINDOW, 4.0f);
    ASSERT_TRUE(at[1].shown && at[2].shown);
    EXPECT_FALSE(cross(at[1].r, pieces[0].r));
    EXPECT_FALSE(cross(at[2].r, pieces[0].r));
    EXPECT_FALSE(cross(at[2].r, at[1].r));
}

}  // namespace
}  // namespace client::hud
