// The window a tall menu page is drawn through: which lines it shows as the
// selected row moves, the hints pinned under it, and the look it gives the
// HUD's block counted in drawn lines.
#include <gtest/gtest.h>

#include <string>

#include "client/hud/page_window.hpp"

#include "common/tests/support/own_text.hpp"

namespace client::hud {
namespace {

// A page of `lines` lines "line 0" … , the last the hints, the selected
// row on `selected`.
MenuLook page_of(std::uint32_t lines, std::optional<std::uint32_t> selected) {
    MenuLook look;
    for (std::uint32_t i = 0; i < lines; ++i) {
        if (i > 0) look.text += "\n";
        look.text += common::OwnText::format("line {}", i);
    }
    look.marks = {{0, LineStyle::Heading}};
    if (selected) {
        look.marks.emplace_back(*selected, LineStyle::Selected);
        look.selected_line = selected;
    }
    look.marks.emplace_back(lines - 1, LineStyle::Hints);
    look.rows = lines - 2;
    look.line_count = lines;
    return look;
}

TEST(PageWindow, FollowsTheSelectedRowAndKeepsTheHintsPinned) {
    struct Case {
        const char* what;
        std::uint32_t lines, room, kept;
        std::optional<std::uint32_t> selected;
        PageWindow want;
    };
    // {total, first, count, body, tail, above, below}
    const Case cases[] = {
        {"a page the card holds", 12, 12, 5, 3, {12, 0, 12, 0, 12, false, false}},
        {"the top row", 30, 10, 0, 1, {30, 0, 8, 9, 29, false, true}},
        {"a row inside the window stays put", 30, 10, 4, 8, {30, 4, 7, 9, 29, true, true}},
        {"a row under it scrolls with a line below", 30, 10, 0, 9, {30, 4, 7, 9, 29, true, true}},
        {"a row over it scrolls with a line above", 30, 10, 10, 6, {30, 5, 7, 9, 29, true, true}},
        {"the last row before the hints", 30, 10, 0, 28, {30, 21, 8, 9, 29, true, false}},
        {"a window past the page's end comes back", 30, 10, 40, std::nullopt, {30, 21, 8, 9, 29, true, false}},
        {"too small to pin the hints or mark a cut", 30, 2, 0, 17, {30, 16, 2, 2, 30, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PageWindow w = follow_selected(page_of(c.lines, c.selected), c.room, c.kept);
        EXPECT_EQ(w.total, c.want.total);
        EXPECT_EQ(w.first, c.want.first);
        EXPECT_EQ(w.count, c.want.count);
        EXPECT_EQ(w.body, c.want.body);
        EXPECT_EQ(w.tail, c.want.tail);
        EXPECT_EQ(w.above, c.want.above);
        EXPECT_EQ(w.below, c.want.below);
        EXPECT_LE(w.shown(), std::max(c.room, 1u));
        if (c.selected) {
            EXPECT_TRUE(w.shows(*c.selected));
        }
    }
}

TEST(PageWindow, TheDrawnLookCountsDrawnLinesAndMarksTheCuts) {
    const MenuLook page = page_of(30, 9);
    const PageWindow w = follow_selected(page, 10, 0);
    const MenuLook drawn = through(page, w);
    std::string want = "  \u25b2 more above\n";
    for (std::uint32_t line = 4; line <= 10; ++line) want += "line " + std::to_string(line) + "\n";
    want += "  \u25bc more below\nline 29";
    EXPECT_EQ(drawn.text, want);
    EXPECT_EQ(drawn.line_count, 10u);
    EXPECT_EQ(drawn.selected_line, 6u);
    // The heading on line 0 is out of the window; the marks, the selected
    // row and the hints are in it, counted in drawn lines.
    const std::vector<std::pair<std::uint32_t, LineStyle>> marks{
        {0, LineStyle::Note}, {6, LineStyle::Selected}, {8, LineStyle::Note}, {9, LineStyle::Hints}};
    EXPECT_EQ(drawn.marks, marks);
    // A mark shows no line of the page: the pointer on it picks nothing.
    EXPECT_EQ(w.page_line(0), std::nullopt);
    EXPECT_EQ(w.page_line(1), 4u);
    EXPECT_EQ(w.page_line(7), 10u);
    EXPECT_EQ(w.page_line(8), std::nullopt);
    EXPECT_EQ(w.page_line(9), 29u);
    // The blank line over the hints stays with them.
    MenuLook spaced = page;
    std::string without(spaced.text.view());
    without.replace(without.find("line 28"), 7, "");
    spaced.text = common::testing::own(without);
    const PageWindow gap = follow_selected(spaced, 10, 0);
    EXPECT_EQ(gap.tail, 28u);
    EXPECT_EQ(gap.body, 8u);
    EXPECT_TRUE(through(spaced, gap).text.ends_with("line 10\n  \u25bc more below\n\nline 29"));
    // A page the card holds is drawn as it is.
    const MenuLook whole = page_of(8, 3);
    const MenuLook same = through(whole, follow_selected(whole, 8, 0));
    EXPECT_EQ(same.text, whole.text);
    EXPECT_EQ(same.marks, whole.marks);
    EXPECT_EQ(same.line_count, 8u);
}

// A root page's kind of window: groups under headings, the selected row's
// help and the hints under them. The help stays at the bottom with the
// hints, and the window never ends on a heading whose rows it cuts off:
// where that heading would stand it leaves a blank line over its mark.
TEST(PageWindow, KeepsTheHelpInViewAndEndsOnNoHeading) {
    MenuLook look;
    const char* const lines[] = {"YOUR STATS", "  Driver           Ana", "", "SOLO", "> Campaign", "",
                                 "ONLINE", "  Time attack", "  Rounds", "", "Race the campaign's tracks.", "",
                                 "Up/Down move, Enter select"};
    for (const char* line : lines) {
        if (!look.text.empty()) look.text += "\n";
        look.text += common::testing::own(line);
    }
    look.line_count = 13;
    look.marks = {{0, LineStyle::Heading}, {3, LineStyle::Heading}, {4, LineStyle::Selected},
                  {6, LineStyle::Heading}, {10, LineStyle::Note},   {12, LineStyle::Hints}};
    look.selected_line = 4;
    look.foot = 10;
    look.rows = 3;
    const PageWindow w = follow_selected(look, 9, 0);
    EXPECT_EQ(w.tail, 9u) << "the help, the blank line over it and the hints are pinned";
    EXPECT_EQ(through(look, w).text,
              "  \u25b2 more above\n\nSOLO\n> Campaign\n  \u25bc more below\n\nRace the campaign's tracks.\n\n"
              "Up/Down move, Enter select");
    // Down on the next group: its heading comes into view with its rows.
    look.marks[2] = {7, LineStyle::Selected};
    look.selected_line = 7;
    const PageWindow down = follow_selected(look, 9, w.first);
    EXPECT_TRUE(down.shows(6));
    EXPECT_TRUE(down.shows(7));
    EXPECT_TRUE(down.shows(10));
    // Without the room for the help and three lines over it, only the hints stay pinned.
    const PageWindow small = follow_selected(look, 6, 0);
    EXPECT_EQ(small.tail, 11u);
    EXPECT_TRUE(small.shows(7));
}

// A row that goes on in lines under itself is drawn whole or from its
// first line: the window never starts on a line that goes on from the one
// above it, whichever way the selected row came.
TEST(PageWindow, StartsOnTheFirstLineOfARow) {
    MenuLook look = page_of(30, 6);
    look.goes_on = {4, 5};  // line 3 is a row in three lines
    // With a line of room above the selected row, the window would start
    // on line 5, the row's last line; it starts on the row's first.
    const PageWindow w = follow_selected(look, 10, 10);
    EXPECT_EQ(w.first, 3u);
    EXPECT_TRUE(w.shows(6));
    const MenuLook drawn = through(look, w);
    EXPECT_TRUE(drawn.text.view().starts_with("  \u25b2 more above\nline 3\n")) << drawn.text.view();
    // Walking up the page past the row, no window starts inside it.
    for (std::uint32_t selected = 28; selected > 0; --selected) {
        if (selected == 4 || selected == 5) continue;
        look.selected_line = selected;
        look.marks = {{0, LineStyle::Heading}, {selected, LineStyle::Selected}, {29, LineStyle::Hints}};
        const PageWindow up = follow_selected(look, 10, w.first);
        EXPECT_NE(up.first, 4u) << "selected " << selected;
        EXPECT_NE(up.first, 5u) << "selected " << selected;
        EXPECT_TRUE(up.shows(selected)) << "selected " << selected;
    }
}

}  // namespace
}  // namespace client::hud
