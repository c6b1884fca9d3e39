// The HUD's rule of what stands where, on plain rectangles: the higher
// priority stands, the lower moves to the nearest free place or waits.
#include <gtest/gtest.h>

#include <optional>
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

// A piece that must move leaves the lower ones their own places where it
// can: the notice, pushed off its row by the car diagram, goes up between
// the diagram and the headline rather than down into the hint's row, nearer
// as that is, so the hint does not hop for it; where the only free place is
// the hint's, the notice takes it and the hint moves.
TEST(KeepApart, AMovedPieceLeavesTheLowerOnesTheirOwnPlaces) {
    const Rect hint{170, 330, 300, 24};
    struct Case {
        const char* what;
        Rect headline, diagram, notice;
        Rect notice_at;
        Rect hint_at;
    };
    const std::vector<Case> cases{
        {"room above the diagram: the notice takes it, the hint stays",
         {40, 60, 560, 170},
         {170, 262, 300, 60},
         {170, 290, 300, 24},
         {170, 234, 300, 24},
         hint},
        {"a notice across the window with no other room takes the hint's row, the hint the room left",
         {0, 20, 640, 210},
         {0, 262, 640, 60},
         {0, 290, 640, 30},
         {0, 326, 640, 30},
         {170, 234, 300, 24}},
    };
    for (const Case& c : cases) {
        const std::vector<Piece> pieces{{"headline", c.headline, Moves::Stands},
                                        {"diagram", c.diagram, Moves::Stands},
                                        {"notice", c.notice, Moves::Anywhere},
                                        {"hint", hint, Moves::Anywhere}};
        const std::vector<Standing> at = keep_apart(pieces, WINDOW, 4.0f);
        ASSERT_TRUE(at[2].shown && at[3].shown) << c.what;
        EXPECT_EQ(at[2].r, c.notice_at) << c.what << ": the notice at " << at[2].r.x << ", " << at[2].r.y;
        EXPECT_EQ(at[3].r, c.hint_at) << c.what << ": the hint at " << at[3].r.x << ", " << at[3].r.y;
    }
}

// A line with no free place at its own width is drawn in the widest of its
// narrower breaks that has one, rather than wait: the notice right of the
// dial under a card that takes the window's width.
TEST(KeepApart, ALineWithNoRoomAtItsWidthTakesTheWidestBreakThatHasRoom) {
    const Rect card{0, 0, 640, 250};
    const Rect dial{0, 250, 300, 110};
    struct Case {
        const char* what;
        std::vector<glm::vec2> narrower;
        bool shown;
        std::size_t form;
    };
    const std::vector<Case> cases{
        {"no narrower break: it waits", {}, false, 0},
        {"the first too wide, the second fits beside the dial", {{420, 80}, {320, 100}, {240, 140}}, true, 2},
        {"none has room: it waits", {{420, 80}, {380, 100}}, false, 0},
    };
    for (const Case& c : cases) {
        Piece notice{"notice", {20, 200, 600, 60}, Moves::Anywhere};
        notice.narrower = c.narrower;
        const std::vector<Piece> pieces{{"card", card, Moves::Stands}, {"dial", dial, Moves::Stands}, notice};
        const std::vector<Standing> at = keep_apart(pieces, WINDOW, 4.0f);
        ASSERT_EQ(at.size(), 3u);
        EXPECT_EQ(at[2].shown, c.shown) << c.what;
        if (!c.shown) continue;
        EXPECT_EQ(at[2].form, c.form) << c.what;
        const glm::vec2 size = c.narrower[c.form - 1];
        EXPECT_EQ(at[2].r, (Rect{304, 254, size.x, size.y}))
            << c.what << ": at " << at[2].r.x << ", " << at[2].r.y;
        EXPECT_TRUE(at[2].kept.has_value()) << c.what;
    }
}

// A piece moved beside another keeps its place from step to step while it
// holds, whatever the width of what stands beside it, and moves again only
// once it would cross: the notice beside a dial whose speed text changes.
TEST(KeepApart, AMovedPieceKeepsItsPlaceWhileItHolds) {
    const Rect card{100, 24, 440, 160};
    const Rect notice_place{200, 150, 240, 30};
    std::optional<Kept> before;
    const auto step = [&](float dial_width) {
        const std::vector<Piece> pieces{
            {"card", card, Moves::Stands},
            {"dial", {40, 194, dial_width, 166}, Moves::Stands},
            {"notice", notice_place, Moves::Anywhere, false, false, 0.5f, {}, before}};
        const std::vector<Standing> at = keep_apart(pieces, WINDOW, 4.0f);
        EXPECT_TRUE(at[2].shown) << "beside a dial " << dial_width << " wide";
        EXPECT_FALSE(cross(at[2].r, pieces[1].r)) << "beside a dial " << dial_width << " wide";
        before = at[2].kept;
        return at[2].r;
    };
    // Moved under the card, right of the dial.
    const Rect first = step(300);
    EXPECT_EQ(first, (Rect{344, 188, 240, 30}));
    // Narrower text beside the dial, and wider again up to the place: the
    // notice stays.
    for (const float width : {280.0f, 250.0f, 220.0f, 180.0f, 240.0f, 300.0f})
        EXPECT_EQ(step(width), first) << "beside a dial " << width << " wide";
    // Wider, it would cross: it moves once, and stays there.
    const Rect second = step(320);
    EXPECT_EQ(second, (Rect{364, 188, 240, 30}));
    EXPECT_EQ(step(200), second);
    // Its own place free again, it goes back to it and keeps nothing.
    const std::vector<Piece> clear{{"notice", notice_place, Moves::Anywhere, false, false, 0.5f, {}, before}};
    const std::vector<Standing> home = keep_apart(clear, WINDOW, 4.0f);
    EXPECT_EQ(home[0].r, notice_place);
    EXPECT_FALSE(home[0].kept.has_value());
}

}  // namespace
}  // namespace client::hud
