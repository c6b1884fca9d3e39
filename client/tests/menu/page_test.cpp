#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/menu/look.hpp"

#include "common/tests/support/own_text.hpp"
#include "client/menu/text.hpp"

namespace client::menu {
namespace page_test {

TEST(MenuPage, BuildersAppendLinesAndMarkThem) {
    Page page;
    page.heading("TITLE");  // an empty page opens no blank line
    page.field("Driver", "Ana");
    page.row(false, "first");
    page.row(true, "second");
    page.note("a note");
    page.heading("NEXT");
    Page done = std::move(page).hints("keys");
    EXPECT_EQ(done.text, "TITLE\n  Driver           Ana\n  first\n> second\na note\n\nNEXT\n\nkeys");
    EXPECT_EQ(done.rows, (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(done.selected_line, 3u);
    EXPECT_EQ(done.marks, (std::vector<Mark>{{0, LineStyle::Heading},
                                             {3, LineStyle::Selected},
                                             {4, LineStyle::Note},
                                             {6, LineStyle::Heading},
                                             {8, LineStyle::Hints}}));
}

TEST(MenuPage, BlankLinesAreNeverDoubled) {
    Page page;
    page.plain("text");
    page.open_blank();
    page.heading("H");  // already after a blank line
    EXPECT_EQ(page.text, "text\n\nH\n");
    page.open_blank();
    Page done = std::move(page).hints("k");  // two blank lines before the hints
    EXPECT_EQ(done.text, "text\n\nH\n\n\nk");
}

TEST(MenuPage, FieldLabelsPadTo17AndAreNeverCut) {
    Page page;
    page.field("A label longer than 17", "v");
    page.field("\u00c5r", "v");
    EXPECT_EQ(page.text, "  A label longer than 17v\n  \u00c5r               v\n");
}

// The list window of `items` rows with the cursor and stored scroll, as
// (first shown, scroll after, notes before and after).
struct Window {
    std::size_t first;
    std::size_t scroll;
    std::vector<std::string> notes;
};

Window window(std::size_t items, std::size_t cursor, std::size_t scroll) {
    Page page;
    const ListWindow shown = list_window_begin(page, items, cursor, scroll, 20, "tracks");
    for (std::size_t i = 0; i < shown.count; ++i) page.row(shown.first + i == cursor, "row");
    list_window_end(page, items, shown, 20, "tracks");
    Window w{shown.first, scroll, {}};
    for (const auto& [line, style] : page.marks) {
        if (style != LineStyle::Note) continue;
        std::size_t at = 0;
        for (std::size_t i = 0; i < line; ++i) at = page.text.find('\n', at) + 1;
        w.notes.emplace_back(page.text.substr(at, page.text.find('\n', at) - at));
    }
    EXPECT_EQ(page.first_item, shown.first);
    return w;
}

TEST(MenuPage, ListWindowKeepsTheCursorInView) {
    const struct {
        std::size_t items, cursor, scroll;
        std::size_t first;
        std::vector<std::string> notes;
    } cases[] = {
        {20, 19, 7, 0, {}},
        {21, 0, 0, 0, {"", "  \u25bc 1 more tracks below"}},
        {21, 20, 0, 1, {"  \u25b2 1 more tracks above", ""}},
        {30, 4, 5, 4, {"  \u25b2 4 more tracks above", "  \u25bc 6 more tracks below"}},
        {30, 25, 5, 6, {"  \u25b2 6 more tracks above", "  \u25bc 4 more tracks below"}},
        {30, 10, 5, 5, {"  \u25b2 5 more tracks above", "  \u25bc 5 more tracks below"}},
        {30, 99, 50, 10, {"  \u25b2 10 more tracks above", ""}},  // cursor and scroll clamped
    };
    for (const auto& c : cases) {
        const Window w = window(c.items, c.cursor, c.scroll);
        EXPECT_EQ(w.first, c.first) << c.items << " items, cursor " << c.cursor;
        EXPECT_EQ(w.scroll, c.first);
        EXPECT_EQ(w.notes, c.notes) << c.items << " items, cursor " << c.cursor;
    }
}

TEST(MenuPage, HelpAreaIsAsTallAsTheTallestHelp) {
    const std::string three_lines(64, 'a');
    const std::string tall = three_lines + " " + three_lines + " " + three_lines;
    Page page;
    page.row(true, "r");
    help_area(page, {"short", common::testing::own(tall), ""}, "short");
    EXPECT_EQ(page.text, "> r\n\nshort\n\n\n");
    EXPECT_EQ(std::count_if(page.marks.begin(), page.marks.end(),
                            [](const Mark& m) { return m.second == LineStyle::Note; }),
              3);
    Page none;
    help_area(none, {"", ""}, "");
    EXPECT_EQ(none.text, "");
}

TEST(MenuPage, TheNoticeFollowsThePageAsNoticeLines) {
    Page page;
    page.row(true, "Quit");
    const MenuLook plain = look_of(std::move(Page(page)).hints("keys"), "");
    EXPECT_TRUE(plain.text.ends_with("keys"));
    EXPECT_EQ(plain.line_count, 3u);

    std::string notice;
    for (int i = 0; i < 20; ++i) notice += "word ";  // 100 characters
    const MenuLook noted = look_of(std::move(page).hints("keys"), common::testing::own(notice));
    const std::vector<std::string> lines = wrap(notice, 86);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(noted.text, "> Quit\n\nkeys\n\n" + lines[0] + "\n" + lines[1]);
    EXPECT_EQ(noted.line_count, 6u);
    ASSERT_GE(noted.marks.size(), 2u);
    EXPECT_EQ(noted.marks[noted.marks.size() - 2], (Mark{4, LineStyle::Notice}));
    EXPECT_EQ(noted.marks.back(), (Mark{5, LineStyle::Notice}));
    EXPECT_EQ(noted.selected_line, 0u);
}

// A line wider than the card's columns goes on under itself: columns cut
// off at a gap stand at the right edge, words cut off under the start of
// their own column; rows, marks and the foot follow the lines they were on.
TEST(MenuPage, LinesWiderThanTheCardGoOnUnderThemselves) {
    struct Case {
        const char* line;
        std::size_t width;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"  Amber     1:13.9790  nobody yet", 24, {"  Amber     1:13.9790", "              nobody yet"}},
        {"  Ranked    races against drivers of your skill", 30,
         {"  Ranked    races against", "            drivers of your", "            skill"}},
        {"  short enough", 14, {"  short enough"}},
        {"  averyveryverylongword and more", 10, {"  averyveryverylongword", "  and more"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const common::OwnText& line : fit_line(common::testing::own(c.line), c.width)) {
            got.emplace_back(line.view());
            EXPECT_TRUE(line.chars() <= c.width || got.size() == 1) << c.line;
        }
        EXPECT_EQ(got, c.want) << c.line;
    }
    Page page;
    page.note("  track      record  holder");
    page.row(true, "Amber      1:13.9790  nobody yet");
    page.row(false, "Bobbin     0:17.0330  nobody yet");
    page.open_blank();
    page.foot = page.next_line();
    page.note("A help text");
    const MenuLook look = look_of(std::move(page).hints("keys"), "", 24);
    EXPECT_EQ(look.text,
              "  track      record\n                  holder\n> Amber      1:13.9790\n              nobody yet\n"
              "  Bobbin     0:17.0330\n              nobody yet\n\nA help text\n\nkeys");
    const std::vector<std::size_t> rows{2, 4};
    EXPECT_EQ(look.rows, rows);
    EXPECT_EQ(look.selected_line, 2u);
    EXPECT_EQ(look.foot, 7u);
    const std::vector<Mark> marks{{0, LineStyle::Note}, {1, LineStyle::Note}, {2, LineStyle::Selected},
                                  {7, LineStyle::Note}, {9, LineStyle::Hints}};
    EXPECT_EQ(look.marks, marks);
}

TEST(MenuPage, RowTextsDropThePrefix) {
    Page page;
    page.plain("intro");
    page.row(false, "Settings");
    page.row(true, "Quit");
    const MenuLook look = look_of(std::move(page).hints("k"), "");
    EXPECT_EQ(look.row_texts(), (std::vector<std::string>{"Settings", "Quit"}));
}

}  // namespace page_test
}  // namespace client::menu

#include "client/hud/from_menu.hpp"

namespace client::menu {
namespace hud_look_test {

TEST(MenuHudLook, TheHudGetsTheSameLinesAndStyles) {
    Page page;
    page.title("T");
    page.row(false, "a");
    page.row(true, "b");
    page.note("n");
    const MenuLook look = look_of(std::move(page).hints("k"), "notice");
    const hud::MenuLook drawn = client::hud::menu_look(look);
    EXPECT_EQ(drawn.text, look.text);
    EXPECT_EQ(drawn.rows, 2u);
    EXPECT_EQ(drawn.selected_line, 2u);
    EXPECT_EQ(drawn.line_count, 8u);
    ASSERT_EQ(drawn.marks.size(), look.marks.size());
    const std::pair<std::uint32_t, hud::LineStyle> expected[] = {{0, hud::LineStyle::Heading},
                                                                 {2, hud::LineStyle::Selected},
                                                                 {3, hud::LineStyle::Note},
                                                                 {5, hud::LineStyle::Hints},
                                                                 {7, hud::LineStyle::Notice}};
    for (std::size_t i = 0; i < drawn.marks.size(); ++i) EXPECT_EQ(drawn.marks[i], expected[i]) << i;
}

}  // namespace hud_look_test
}  // namespace client::menu
