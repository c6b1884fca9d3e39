// Pages shortened to the lines their card holds: a list window gives up
// rows (never below its least) until the whole look fits, keeps the cursor
// in view and its scroll where the first build found it; pages without a
// list, and pages that fit, come back as built.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/menu/menu.hpp"

#include "common/tests/support/own_text.hpp"
#include "client/menu/text.hpp"
#include "client/tests/menu/env_fixture.hpp"

namespace client::menu {
namespace page_fit_test {

using testing::EnvParts;

std::size_t longest(const std::string& text) {
    std::size_t widest = 0;
    for (const std::string& line : testing::lines_of(text)) widest = std::max(widest, char_count(line));
    return widest;
}

struct Budget {
    std::size_t lines = 0;
    std::size_t columns = 0;
};

TEST(PageFit, ListsGiveUpRowsUntilTheLookFits) {
    struct Case {
        const char* what;
        Screen screen;
        std::size_t cursor;
        Budget budget;
        std::string notice;
        std::size_t rows;  // list rows shown
    };
    // The Controls page takes 11 lines besides its 18 rows (title, four
    // status lines, a blank line, the header, two arrow notes, a blank line
    // and the hints): 29 in all. The Picture group's 18 rows need no arrow
    // notes and take 10 lines besides (title, blank, blank before Back, a
    // blank and four help lines, a blank and the hints): 28 in all; once
    // shortened, its two arrow notes come in.
    std::string notice;
    for (int i = 0; i < 20; ++i) notice += "notice ";  // 140 characters: two lines at 86
    const std::vector<Case> cases{
        {"no budget: the usual 18", Screen::Controls, 0, {}, "", 18},
        {"a budget it fits: the usual 18", Screen::Controls, 0, {29, 0}, "", 18},
        {"three lines too many", Screen::Controls, 1, {26, 0}, "", 15},
        {"a notice of two lines takes three more", Screen::Controls, 1, {26, 0}, notice, 12},
        {"a page wider than the card is drawn smaller and holds more lines",
         Screen::Controls,
         1,
         {15, 69},
         "",
         6},
        {"never fewer than the least", Screen::Controls, 30, {3, 0}, "", MIN_LIST_ROWS},
        {"a list that starts writing its arrow notes", Screen::Picture, 0, {20, 0}, "", 9},
    };
    for (const Case& c : cases) {
        EnvParts parts;
        MenuEnv env = parts.env();
        env.page_lines = c.budget.lines;
        env.page_columns = c.budget.columns;
        env.notice = common::testing::own(c.notice);
        Menu menu;
        menu.screen = c.screen;
        menu.group_cursor = c.cursor;
        const MenuLook look = menu.look(env);
        EXPECT_EQ(look.rows.size(), c.rows) << c.what;
        ASSERT_TRUE(look.selected_line) << c.what << ": the cursor's row is shown";
        if (c.budget.lines != 0 && c.rows > MIN_LIST_ROWS) {
            // Wider pages are drawn smaller, holding lines in proportion.
            const std::size_t width = longest(look.text);
            const std::size_t held = c.budget.columns != 0 && width > c.budget.columns
                                         ? c.budget.lines * width / c.budget.columns
                                         : c.budget.lines;
            EXPECT_LE(look.line_count, held) << c.what;
            EXPECT_GT(look.line_count + 1, held) << c.what << ": no row given up that the card holds";
        }
        // Key and pointer handling build it again and read the same page.
        EXPECT_EQ(menu.look(env), look) << c.what;
    }
}

TEST(PageFit, TheShortenedWindowScrollsAroundTheCursorAndStaysPut) {
    EnvParts parts;
    MenuEnv env = parts.env();
    env.page_lines = 16;  // 5 rows of the Controls list
    Menu menu;
    menu.screen = Screen::Controls;
    for (std::size_t cursor = 0; cursor < 35; ++cursor) {
        menu.group_cursor = cursor;
        const Page page = menu.page(env);
        ASSERT_EQ(page.rows.size(), 5u) << cursor;
        EXPECT_LE(page.first_item, cursor) << cursor;
        EXPECT_LT(cursor, page.first_item + 5) << cursor << ": the cursor stays in the window";
        EXPECT_EQ(menu.controls_scroll, page.first_item) << cursor;
        // Going down, the window moves only once the cursor leaves it.
        EXPECT_EQ(page.first_item, cursor < 5 ? 0 : cursor - 4) << cursor;
    }
    // Coming back up, it stays until the cursor passes its top.
    menu.group_cursor = 28;
    EXPECT_EQ(menu.page(env).first_item, 28u);
    menu.group_cursor = 31;
    EXPECT_EQ(menu.page(env).first_item, 28u) << "inside the window: no scroll";
}

TEST(PageFit, PagesWithoutAListComeBackAsBuilt) {
    EnvParts parts;
    for (const Screen screen : {Screen::Root, Screen::Settings, Screen::WheelSetup}) {
        MenuEnv env = parts.signed_in("Ana");
        Menu menu;
        menu.screen = screen;
        const std::string whole = menu.page(env).text;
        env.page_lines = 4;
        EXPECT_EQ(menu.page(env).text, whole) << screen_name(screen);
    }
}

}  // namespace page_fit_test
}  // namespace client::menu
