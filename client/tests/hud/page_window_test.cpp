// The window a tall menu page is drawn through: which lines it shows as the
// selected row moves, the hints pinned under it, and the look it gives the
// HUD's block counted in drawn lines.
#include <gtest/gtest.h>

#include <string>

#include "client/hud/page_window.hpp"

namespace client::hud {
namespace {

// A page of `lines` lines "line 0" … , the last the hints, the selected
// row on `selected`.
MenuLook page_of(std::uint32_t lines, std::optional<std::uint32_t> selected) {
    MenuLook look;
    for (std::uint32_t i = 0; i < lines; ++i) {
        if (i > 0) look.text += '\n';
        look.text += "line " + std::to_string(i);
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
    // {total, first, body, tail}
    const Case cases[] = {
        {"a page the card holds", 12, 12, 5, 3, {12, 0, 0, 12}},
        {"the top row", 30, 10, 0, 1, {30, 0, 9, 29}},
        {"a row inside the window stays put", 30, 10, 4, 8, {30, 4, 9, 29}},
        {"a row under it scrolls with a line below", 30, 10, 0, 9, {30, 2, 9, 29}},
        {"a row over it scrolls with a line above", 30, 10, 10, 6, {30, 5, 9, 29}},
        {"the last row before the hints", 30, 10, 0, 28, {30, 20, 9, 29}},
        {"a window past the page's end comes back", 30, 10, 40, std::nullopt, {30, 20, 9, 29}},
        {"too small to pin the hints", 30, 2, 0, 17, {30, 16, 2, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PageWindow w = follow_selected(page_of(c.lines, c.selected), c.room, c.kept);
        EXPECT_EQ(w.total, c.want.total);
        EXPECT_EQ(w.first, c.want.first);
        EXPECT_EQ(w.body, c.want.body);
        EXPECT_EQ(w.tail, c.want.tail);
        EXPECT_LE(w.shown(), std::max(c.room, 1u));
        if (c.selected) {
            EXPECT_TRUE(w.shows(*c.selected));
        }
    }
}

TEST(PageWindow, TheDrawnLookCountsDrawnLines) {
    const MenuLook page = page_of(30, 9);
    const PageWindow w = follow_selected(page, 10, 0);
    const MenuLook drawn = through(page, w);
    std::string want;
    for (std::uint32_t line = 2; line <= 10; ++line) want += "line " + std::to_string(line) + "\n";
    want += "line 29";
    EXPECT_EQ(drawn.text, want);
    EXPECT_EQ(drawn.line_count, 10u);
    EXPECT_EQ(drawn.selected_line, 7u);
    // The heading on line 0 is out of the window; the selected row and the
    // hints are in it, counted in drawn lines.
    const std::vector<std::pair<std::uint32_t, LineStyle>> marks{{7, LineStyle::Selected},
                                                                 {9, LineStyle::Hints}};
    EXPECT_EQ(drawn.marks, marks);
    EXPECT_EQ(w.page_line(0), 2u);
    EXPECT_EQ(w.page_line(8), 10u);
    EXPECT_EQ(w.page_line(9), 29u);
    // The blank line over the hints stays with them.
    MenuLook spaced = page;
    spaced.text.replace(spaced.text.find("line 28"), 7, "");
    const PageWindow gap = follow_selected(spaced, 10, 0);
    EXPECT_EQ(gap.tail, 28u);
    EXPECT_EQ(gap.body, 8u);
    EXPECT_TRUE(through(spaced, gap).text.ends_with("line 10\n\nline 29"));
    // A page the card holds is drawn as it is.
    const MenuLook whole = page_of(8, 3);
    const MenuLook same = through(whole, follow_selected(whole, 8, 0));
    EXPECT_EQ(same.text, whole.text);
    EXPECT_EQ(same.marks, whole.marks);
    EXPECT_EQ(same.line_count, 8u);
}

}  // namespace
}  // namespace client::hud
