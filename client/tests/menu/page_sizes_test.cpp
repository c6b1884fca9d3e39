// Every kind of menu page at every window size from 640 × 360 up, shown by
// the HUD's own menu step and placement on a windowless interface with the
// page budget the game gives the menu, read back from the extents the UI
// laid out: the letters never under 9 pixels of capital height, no line of
// the page drawn past the window's edges or its card, the selected row drawn
// inside the window as the cursor walks over every row, and the pointer over
// any drawn row answering that row's line of the page, also when the page is
// drawn through a window of its lines. The finish menu likewise, on its card
// over a finished run's HUD with the tachometer shown.
#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <gtest/gtest.h>

#include "client/content/campaign.hpp"
#include "client/hud/from_menu.hpp"
#include "client/hud/hud.hpp"
#include "client/hud/race_texts.hpp"
#include "client/hud/update.hpp"
#include "client/menu/finish_menu/finish_menu.hpp"
#include "client/menu/menu.hpp"
#include "client/paint/flags/flags.hpp"
#include "client/tests/menu/env_fixture.hpp"

namespace client::menu {
namespace page_sizes_test {

// The mono face's capitals are 0.729 of its size: 9 pixels at 12.35.
constexpr float NINE_PIXEL_CAPITALS = 12.3f;

const glm::vec2 WINDOWS[] = {{640, 360}, {800, 450}, {960, 540}, {1280, 720}, {1920, 1080}};

hud::HudFonts fonts() {
    static const hud::HudFonts loaded = hud::load_fonts(VELARKIN_SOURCE_DIR);
    return loaded;
}

hud::Rect rect_of(const kelvane_ui::UiRect& r) {
    return {r.position.x, r.position.y, r.size.x, r.size.y};
}

std::vector<std::string> lines_of(const std::string& text) {
    return testing::lines_of(text);
}

// A HUD on a windowless interface of one window size.
struct Shown {
    glm::vec2 screen;
    hud::UserInterface ui;
    hud::Hud h;

    explicit Shown(glm::vec2 window, float scale)
        : screen(window),
          ui(window),
          h(hud::Hud::with_fonts(ui, fonts(), hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), scale)) {}

    void settle(hud::LogoMode logo, const hud::RaceFigures& race = {}) {
        for (int step = 0; step < 3; ++step) {
            ui.update(screen, 0.0f);
            hud::place_lines(h, ui, screen, logo, race);
        }
        ui.update(screen, 0.0f);
    }
    float font_size(std::string_view line) const {
        return ui.formatted_text(h.lines.at(std::string(line)).text)->font_size;
    }
};

// What one drawn block must hold: its letters readable, its text on its
// card and inside the window, the selected row drawn where the bar is, and
// the pointer over each drawn row answering the page's line under it.
void expect_readable(Shown& s, std::string_view name, const hud::MenuLook& page, hud::WidgetHandle card,
                     const std::string& what) {
    SCOPED_TRACE(what);
    const hud::Rect text = s.h.bounds(s.ui, name);
    const hud::Rect on = rect_of(s.ui.screen_bounds(card));
    const hud::Styled& block = s.h.styled.at(std::string(name));
    const std::vector<std::string> drawn = lines_of(s.h.drawn(s.ui, name));
    // The text widget holds two spaces where a picture (a thumb) is drawn.
    const std::vector<std::string> whole = lines_of(paint::flags::split(page.text).plain);
    ASSERT_EQ(drawn.size(), block.window.shown());
    EXPECT_GE(s.font_size(name), NINE_PIXEL_CAPITALS);
    EXPECT_GE(text.height / (static_cast<float>(drawn.size()) * hud::MONO_LINE), 0.99f * NINE_PIXEL_CAPITALS);
    EXPECT_GE(text.x, 0.0f);
    EXPECT_GE(text.y, 0.0f);
    EXPECT_LE(text.x + text.width, s.screen.x) << "a line runs past the window's right edge";
    EXPECT_LE(text.y + text.height, s.screen.y) << "a line runs past the window's bottom edge";
    EXPECT_GE(text.x, on.x);
    EXPECT_GE(text.y, on.y);
    EXPECT_LE(text.x + text.width, on.x + on.width + 0.5f) << "a line leaves the card";
    EXPECT_LE(text.y + text.height, on.y + on.height + 0.5f) << "a line leaves the card";
    EXPECT_GE(on.x, 0.0f);
    EXPECT_LE(on.x + on.width, s.screen.x);
    EXPECT_GE(on.y, 0.0f);
    EXPECT_LE(on.y + on.height, s.screen.y);
    const hud::PageWindow& w = block.window;
    for (std::uint32_t row = 0; row < drawn.size(); ++row) {
        const std::optional<std::uint32_t> line = w.page_line(row);
        if (line) {
            EXPECT_EQ(drawn[row], whole[*line]) << "drawn line " << row;
        } else if (w.above && row == 0) {
            EXPECT_EQ(drawn[row], "  \u25b2 more above");
        } else if (w.below && row + 1 == w.body) {
            EXPECT_EQ(drawn[row], "  \u25bc more below");
        } else {
            EXPECT_EQ(drawn[row], "") << "drawn line " << row << " stands where a cut heading stood";
        }
    }
    if (!w.whole()) {
        // Where the window cuts lines off, it says so.
        EXPECT_EQ(w.above, w.first > 0) << "lines above the window are cut without a mark";
        EXPECT_EQ(w.below, w.first + w.count < w.tail) << "lines below the window are cut without a mark";
        // It starts on the first line of a row, not on one a row goes on in.
        EXPECT_FALSE(std::ranges::binary_search(page.goes_on, w.first))
            << "the window starts on \"" << whole[w.first] << "\", which goes on from the line above";
        // It never ends on a heading whose rows it cuts off.
        const std::uint32_t last = w.first + w.count - 1;
        const bool heading = std::ranges::any_of(page.marks, [&](const auto& m) {
            return m.first == last && m.second == hud::LineStyle::Heading;
        });
        EXPECT_FALSE(w.below && heading && page.selected_line != last)
            << "the window ends on the heading \"" << whole[last] << "\" without its rows";
        // The selected row is drawn whole, the lines it goes on in too.
        for (std::uint32_t line = *page.selected_line; line < *page.selected_line + page.selected_lines; ++line)
            EXPECT_TRUE(w.shows(line)) << "the selected row goes on in a line out of the window";
        // The page's foot (the selected row's help, the key hints) stays in view.
        if (page.foot) {
            EXPECT_TRUE(w.shows(*page.foot)) << "the help under the rows is out of the window";
        }
    }
    ASSERT_TRUE(page.selected_line.has_value());
    ASSERT_TRUE(block.window.shows(*page.selected_line)) << "the selected row is out of the window";
    ASSERT_TRUE(block.bar_shown);
    EXPECT_EQ(drawn[block.row], whole[*page.selected_line]) << "the bar stands on another row";
    // The pointer in the middle of each drawn line.
    const float line = text.height / static_cast<float>(drawn.size());
    for (std::uint32_t row = 0; row < drawn.size(); ++row) {
        const glm::vec2 point{text.x + 4.0f, text.y + (static_cast<float>(row) + 0.5f) * line};
        EXPECT_EQ(s.h.line_at(s.ui, name, point, page.line_count), block.window.page_line(row))
            << "the pointer on drawn line " << row;
    }
}

struct PageCase {
    std::string name;
    Screen screen;
    std::function<MenuEnv(testing::EnvParts&)> env;
};

std::vector<PageCase> pages() {
    using namespace neighbours;
    const auto signed_in = [](testing::EnvParts& parts) {
        const auto& maps = content::campaign::maps();
        const std::vector<content::ProgressRow> rows = {{maps[0].id, maps[0].medals().author, 2},
                                                        {maps[1].id, maps[1].medals().silver, 1}};
        parts.progress = content::Progress::from_rows(rows);
        parts.status.circuit = testing::five_ids();
        parts.status.drivers = {{game::wire::messages::Mode::TimeAttack, 12}};
        parts.status.cup_drivers = 8;
        MenuEnv env = parts.signed_in("Ana Lima");
        env.stats = WorldStats{7, 120, 900, 3};
        env.clock_secs = testing::at_time(10, 30);
        env.daily = Daily{testing::test_day, &parts.status};
        return env;
    };
    return {
        {"signed out", Screen::Root, [](testing::EnvParts& p) { return p.env(); }},
        {"signing in", Screen::Root,
         [](testing::EnvParts& p) {
             p.account = SigningIn{};
             return p.env();
         }},
        {"waiting for the browser", Screen::Root,
         [](testing::EnvParts& p) {
             p.account = WaitingForBrowser{common::ShownText::cut("https://velarkin.test/sign-in?code=4242")};
             return p.env();
         }},
        {"sign-in failed", Screen::Root,
         [](testing::EnvParts& p) {
             p.account = SignInFailed{common::ShownText::cut("the website did not answer")};
             return p.env();
         }},
        {"signed in, loading", Screen::Root,
         [](testing::EnvParts& p) {
             MenuEnv env = p.signed_in("Ana Lima");
             env.progress_loaded = false;
             return env;
         }},
        {"signed in", Screen::Root, signed_in},
        {"signed in, refused", Screen::Root,
         [=](testing::EnvParts& p) {
             MenuEnv env = signed_in(p);
             env.notice =
                 "Couldn't join the room: the room is full tonight, every seat is taken by drivers who came "
                 "earlier, please try again in a moment";
             return env;
         }},
        {"pause menu", Screen::Root,
         [=](testing::EnvParts& p) {
             MenuEnv env = signed_in(p);
             env.racing = true;
             env.resume_restarts = true;
             env.rate_track = 0;
             return env;
         }},
        {"pause menu in a team room", Screen::Root,
         [=](testing::EnvParts& p) {
             MenuEnv env = signed_in(p);
             env.racing = true;
             env.in_room = true;
             env.team_room = true;
             env.gamepad = true;
             return env;
         }},
        {"settings", Screen::Settings, signed_in},
        {"picture", Screen::Picture, signed_in},
        {"driving", Screen::Driving, signed_in},
        {"multiplayer", Screen::Multiplayer, signed_in},
        {"controls", Screen::Controls, signed_in},
        {"campaign", Screen::Campaign, signed_in},
        {"a cup's tracks with their record holders", Screen::Cup,
         [=](testing::EnvParts& p) {
             MenuEnv env = signed_in(p);
             // The longest holder the page writes: a name cut to its
             // column's 9 letters, with a flag before it.
             for (const content::CampaignMap& map : content::campaign::maps()) {
                 env.records[map.id] = WorldRecord{"Maximilianus", game::race::RaceTime{292807}};
             }
             env.flags["Maximilianus"] = "se";
             return env;
         }},
        {"a cup's tracks that nobody holds", Screen::Cup, signed_in},
        {"signed in, ranked with the longest standing", Screen::Root,
         [=](testing::EnvParts& p) {
             MenuEnv env = signed_in(p);
             // The division is cut to its letters; the rating is the site's number.
             env.ranked = RankedStanding{common::ShownText::cut("Grandmaster", RANKED_DIVISION_CHARS),
                                         std::numeric_limits<std::int64_t>::min()};
             return env;
         }},
    };
}

// The cursor of the page's list.
std::size_t& cursor_of(Menu& menu) {
    switch (menu.screen) {
        case Screen::Root:
            return menu.root_cursor;
        case Screen::Settings:
            return menu.settings_cursor;
        case Screen::Campaign:
            return menu.campaign_cursor;
        case Screen::Cup:
            return menu.cup_cursor;
        default:
            return menu.group_cursor;
    }
}

TEST(PageSizes, EveryPageIsReadableAndItsSelectedRowShownAtEverySize) {
    for (const glm::vec2 window : WINDOWS) {
        for (const PageCase& p : pages()) {
            const std::string what = fmt::format("{} at {}x{}", p.name, window.x, window.y);
            testing::EnvParts parts;
            MenuEnv env = p.env(parts);
            const float s = hud::menu_scale(window, 1.0f);
            const hud::MenuRoom room = hud::menu_room(window, s);
            env.page_lines = room.whole_lines();
            env.page_columns = room.whole_columns();
            env.line_columns = room.whole_readable_columns();
            Shown shown(window, s);
            Menu menu;
            menu.screen = p.screen;
            // Down over every row and once round to the first, as a player
            // walks the page: the window follows the selected row.
            const std::size_t rows = menu.look(env).rows.size();
            ASSERT_GT(rows, 0u) << what;
            for (std::size_t step = 0; step <= std::min<std::size_t>(rows, 40); ++step) {
                cursor_of(menu) = step % rows;
                const hud::MenuLook look = hud::menu_look(menu.look(env));
                hud::show_menu_page(shown.h, shown.ui, look, window, false, "Ana | version test");
                shown.settle(hud::LogoMode::Menu);
                expect_readable(shown, "menu", look, shown.h.cards[0], fmt::format("{}, row {}", what, step));
                if (::testing::Test::HasFatalFailure()) return;
                const hud::Rect card = rect_of(shown.ui.screen_bounds(shown.h.cards[0]));
                EXPECT_LT(card.y + card.height, shown.h.bounds(shown.ui, "status").y)
                    << what << ": the card ends above the status line";
            }
        }
    }
}

// Pointing at a row of a page drawn through its window selects that row of
// the page, the menu's own cursor moving to it.
TEST(PageSizes, ThePointerPicksTheRowItIsOnInAScrolledPage) {
    constexpr glm::vec2 window{640, 360};
    testing::EnvParts parts;
    MenuEnv env = parts.signed_in("Ana Lima");
    const float s = hud::menu_scale(window, 1.0f);
    const hud::MenuRoom room = hud::menu_room(window, s);
    env.page_lines = room.whole_lines();
    env.page_columns = room.whole_columns();
    env.line_columns = room.whole_readable_columns();
    Shown shown(window, s);
    Menu menu;
    const std::size_t rows = menu.look(env).rows.size();
    menu.root_cursor = rows - 1;  // Quit: the window scrolled down
    const hud::MenuLook look = hud::menu_look(menu.look(env));
    hud::show_menu_page(shown.h, shown.ui, look, window, false, "");
    shown.settle(hud::LogoMode::Menu);
    const hud::PageWindow w = shown.h.styled.at("menu").window;
    ASSERT_FALSE(w.whole()) << "the signed-in page is taller than 640 x 360 holds at 9 pixels";
    ASSERT_GT(w.first, 0u) << "the window follows the last row";
    const MenuLook built = menu.look(env);
    const hud::Rect text = shown.h.bounds(shown.ui, "menu");
    const float line = text.height / static_cast<float>(w.shown());
    bool pointed = false;
    for (std::size_t i = 0; i + 1 < built.rows.size(); ++i) {
        const std::uint32_t page_line = static_cast<std::uint32_t>(built.rows[i]);
        if (!w.shows(page_line)) continue;
        std::uint32_t row = 0;
        while (w.page_line(row) != page_line) ++row;
        const glm::vec2 point{text.x + 10.0f, text.y + (static_cast<float>(row) + 0.5f) * line};
        const std::optional<std::uint32_t> at = shown.h.line_at(shown.ui, "menu", point, look.line_count);
        ASSERT_EQ(at, page_line);
        menu.point(env, *at);
        EXPECT_EQ(menu.root_cursor, i) << "row " << i;
        pointed = true;
    }
    EXPECT_TRUE(pointed);
}

// The campaign's finish menu over a finished run: at HUD size 1, and 2 from
// 1280 x 720 up, its
// card stands inside the window, off the tachometer, its letters readable
// and its selected row shown, whichever row the player is on.
TEST(PageSizes, TheFinishMenuIsReadableAndClearOfTheTachometer) {
    using finish_menu::FinishMenu;
    const auto& maps = content::campaign::maps();
    std::optional<FinishMenu> made =
        FinishMenu::for_finish(0, 0, 4, 5, finish_menu::RatingState::NotRated, 0.0f);
    ASSERT_TRUE(made.has_value());
    ASSERT_FALSE(maps.empty());
    for (const float size : {1.0f, 2.0f}) {
        for (const glm::vec2 window : WINDOWS) {
            // The HUD at twice its size from 1280 x 720 up: in a smaller
            // window its dial alone takes the window's height.
            if (size > 1.0f && window.x < 1280.0f) continue;
            const std::string what = fmt::format("HUD size {} at {}x{}", size, window.x, window.y);
            const float k = hud::hud_scale(window, size);
            Shown shown(window, k);
            hud::Tach tach{std::vector<hud::Color>(24, hud::Color{156, 242, 58, 255}), "N", "0", "km/h"};
            shown.h.set_tach(shown.ui, tach);
            FinishMenu menu = *made;
            for (std::size_t row = 0; row < menu.rows.size(); ++row) {
                menu.selected = row;
                const hud::MenuLook look = hud::menu_look(menu.look(false));
                shown.h.show_page(shown.ui, "finish", look);
                shown.h.set_finish_columns(look.text);
                hud::RaceFigures race;
                race.award_shown = true;
                for (int again = 0; again < 2; ++again) {
                    shown.h.show_page(shown.ui, "finish", look);
                    shown.settle(hud::LogoMode::None, race);
                }
                expect_readable(shown, "finish", look, shown.h.cards[1],
                                fmt::format("{}, row {}", what, row));
                if (::testing::Test::HasFatalFailure()) return;
                // Off the dial: the lamps and the speed stack right of them.
                const hud::Rect card = rect_of(shown.ui.screen_bounds(shown.h.cards[1]));
                float dial_right = 0.0f, dial_top = window.y;
                for (const hud::WidgetHandle lamp : shown.h.lamps) {
                    const hud::Rect r = rect_of(shown.ui.screen_bounds(lamp));
                    dial_right = std::max(dial_right, r.x + r.width);
                    dial_top = std::min(dial_top, r.y);
                }
                for (std::string_view line : {"speed", "speed_unit", "gear"}) {
                    const hud::Rect r = shown.h.bounds(shown.ui, line);
                    dial_right = std::max(dial_right, r.x + r.width);
                    dial_top = std::min(dial_top, r.y);
                }
                const bool apart = card.x >= dial_right || card.y + card.height <= dial_top;
                EXPECT_TRUE(apart) << what << ": the finish card (" << card.x << ", " << card.y << ", "
                                   << card.width << " x " << card.height << ") crosses the tachometer, right "
                                   << dial_right << ", top " << dial_top;
            }
        }
    }
}

}  // namespace page_sizes_test
}  // namespace client::menu
