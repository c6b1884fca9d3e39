// Menu pages that fit their window, on a real GL context (a private Xvfb
// with Mesa), drawn by the HUD's own menu step and placement with the page
// budget the game gives the menu, each against its golden picture in
// client/tests/golden/:
//   menu_controls_capture (1920 × 1080): the lime "CONTROLS" title, the
//     status line "Press the new key. Escape cancels." and the three lines
//     about gamepads and wheels, the grey column header "key second key
//     gamepad wheel", fifteen action rows from "Throttle" with "Brake /
//     reverse" on the lime bar showing "[press a key]" in the key column,
//     the grey "▼ 20 more actions below", and the grey key hints, all on
//     the card, whose lime frame ends above the status line "Ana | version
//     test" at the bottom right.
//   menu_picture_scrolled (960 × 540): the "PICTURE" page with its list
//     scrolled to the end: the grey "▲ 13 more settings above", the last
//     rows down to "Back" on the lime bar after a blank line, the down
//     arrow's empty note, and the key hints, the card inside the window and
//     above the status line.
//   menu_root_signed_in (960 × 540): the root page of a signed-in driver
//     (YOUR STATS, SOLO with "Campaign" on the lime bar, ONLINE with its
//     five rows and the line about today's tracks, GAME, the campaign's
//     help and the hints), too tall for the window: under the logo at half
//     its size and drawn smaller so that the whole page stays on the card,
//     the card's right edge inside the window and its bottom above the
//     status line.
//   menu_refused_long_word_480 and _960 (480 × 270, 960 × 540): the
//     signed-out root page after a room refused the driver with a reason of
//     one word of 20,000 letters (the 512 the link keeps): the page at the
//     size it has with a one-line notice, and under it the white notice
//     "Couldn't join the room: WWW…" broken into lines of 86 letters, three
//     lines in all, the last ending in an ellipsis, all on the card.
//   menu_refused_200_letters_480 and _960: the same with a reason of 200
//     letters.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "client/hud/from_menu.hpp"

#include "common/tests/support/own_text.hpp"
#include "client/hud/hud.hpp"
#include "client/hud/race_texts.hpp"
#include "client/hud/update.hpp"
#include "client/menu/menu.hpp"
#include "client/net/room.hpp"
#include "client/testing/hud_frame.hpp"
#include "client/tests/menu/env_fixture.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::menu {
namespace fit_frame_test {

constexpr kelvane_ui::Color BACKDROP{70, 90, 120, 255};
constexpr std::string_view GOLDEN = "client/tests/golden";

class FitFrame : public kelvane_impl::renderer::testing::BuiltInGlTest {
protected:
    struct Drawn {
        std::vector<std::uint8_t> pixels;
        MenuLook look;
        hud::Rect text;
        hud::Rect card;
        hud::Rect status;
        std::uint32_t drawn_lines = 0;  // the page's, or those of it its window shows
    };

    // The page as the game builds and shows it in a window of `screen`.
    Drawn draw(glm::vec2 screen, Menu& menu, MenuEnv env) {
        const float s = hud::menu_scale(screen, 1.0f);
        const hud::MenuRoom room = hud::menu_room(screen, s);
        env.page_lines = room.whole_lines();
        env.page_columns = room.whole_columns();
        env.line_columns = room.whole_readable_columns();
        hud::HudFonts fonts = hud::load_fonts(VELARKIN_SOURCE_DIR);
        hud::UserInterface ui(screen);
        hud::Hud h =
            hud::Hud::with_fonts(ui, fonts, client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), s);
        Drawn out;
        out.look = menu.look(env);
        client::hud::show_menu_page(h, ui, client::hud::menu_look(out.look), screen, false,
                                    "Ana | version test");
        for (int step = 0; step < 2; ++step) {
            ui.update(screen, 0.0f);
            client::hud::place_lines(h, ui, screen, client::hud::LogoMode::Menu);
        }
        ui.update(screen, 0.0f);
        auto pixels = client::testing::draw_hud_frame(server, *resources, ui, BACKDROP);
        EXPECT_TRUE(pixels.has_value()) << pixels.error();
        if (pixels) out.pixels = std::move(*pixels);
        out.text = h.bounds(ui, "menu");
        const kelvane_ui::UiRect card = ui.screen_bounds(h.cards[0]);
        out.card = {card.position.x, card.position.y, card.size.x, card.size.y};
        out.status = h.bounds(ui, "status");
        out.drawn_lines = h.styled.at("menu").window.shown();
        return out;
    }

    // The page's text on its card, the card inside the window and clear of
    // the status line under it.
    static void expect_fits(const Drawn& d, glm::vec2 screen, const char* what) {
        EXPECT_GE(d.text.x, d.card.x) << what;
        EXPECT_GE(d.text.y, d.card.y) << what;
        EXPECT_LE(d.text.x + d.text.width, d.card.x + d.card.width) << what;
        EXPECT_LE(d.text.y + d.text.height, d.card.y + d.card.height) << what;
        EXPECT_GE(d.card.x, 0.0f) << what;
        EXPECT_LE(d.card.x + d.card.width, screen.x) << what;
        EXPECT_LT(d.card.y + d.card.height, d.status.y) << what << ": the card ends above the status line";
    }
};

TEST_F(FitFrame, AKeyCaptureOnTheControlsPageFitsAt1080Lines) {
    if (!server) GTEST_SKIP();
    constexpr glm::vec2 screen{1920, 1080};
    testing::EnvParts parts;
    Menu menu;
    menu.screen = Screen::Controls;
    menu.group_cursor = 1;  // Brake / reverse
    ASSERT_EQ(menu.on_key(MenuKey::Enter, parts.env()), MenuAction(act::Nothing{}));
    ASSERT_TRUE(menu.capture);
    const Drawn d = draw(screen, menu, parts.env());
    ASSERT_EQ(d.pixels.size(), std::size_t(screen.x * screen.y * 4));
    EXPECT_TRUE(d.look.text.contains("Press the new key. Escape cancels.\n"));
    EXPECT_TRUE(d.look.text.contains("[press a key]"));
    EXPECT_EQ(d.look.rows.size(), 15u) << "18 rows less the three lines the window lacks";
    expect_fits(d, screen, "controls");
    EXPECT_TRUE(
        kelvane_impl::testing::matches_golden_picture(GOLDEN, "menu_controls_capture", d.pixels, 1920, 1080));
}

TEST_F(FitFrame, AScrolledSettingsPageFitsASmallWindow) {
    if (!server) GTEST_SKIP();
    constexpr glm::vec2 screen{960, 540};
    testing::EnvParts parts;
    Menu menu;
    menu.screen = Screen::Picture;
    menu.group_cursor = 100;  // past the end: the last row, Back
    const Drawn d = draw(screen, menu, parts.env());
    ASSERT_EQ(d.pixels.size(), std::size_t(screen.x * screen.y * 4));
    ASSERT_TRUE(d.look.selected_line);
    EXPECT_EQ(d.look.row_texts().back(), "Back");
    EXPECT_TRUE(d.look.text.contains("more settings above"));
    expect_fits(d, screen, "picture");
    EXPECT_TRUE(
        kelvane_impl::testing::matches_golden_picture(GOLDEN, "menu_picture_scrolled", d.pixels, 960, 540));
}

TEST_F(FitFrame, TheSignedInRootPageFitsASmallWindow) {
    if (!server) GTEST_SKIP();
    constexpr glm::vec2 screen{960, 540};
    testing::EnvParts parts;
    Menu menu;
    const Drawn d = draw(screen, menu, parts.signed_in("Ana"));
    ASSERT_EQ(d.pixels.size(), std::size_t(screen.x * screen.y * 4));
    EXPECT_TRUE(d.look.text.contains("Today's tracks"));
    expect_fits(d, screen, "root");
    EXPECT_TRUE(
        kelvane_impl::testing::matches_golden_picture(GOLDEN, "menu_root_signed_in", d.pixels, 960, 540));
}

// A server's reason of one long word is cut and broken so that the menu
// keeps the size it has with any notice: the page's letters are as large as
// with an ordinary refusal in words, and the notice stays on the card.
TEST_F(FitFrame, ALongRefusalKeepsTheMenusScale) {
    if (!server) GTEST_SKIP();
    const struct {
        std::string name;
        glm::vec2 screen;
        std::size_t letters;
    } cases[] = {
        {"menu_refused_long_word_480", {480, 270}, 512},
        {"menu_refused_200_letters_480", {480, 270}, 200},
        {"menu_refused_long_word_960", {960, 540}, 512},
        {"menu_refused_200_letters_960", {960, 540}, 200},
    };
    const auto letter_height = [](const Drawn& d) {
        return d.text.height / static_cast<float>(d.drawn_lines);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::EnvParts parts;
        Menu menu;
        MenuEnv ordinary = parts.env();
        // A refusal in words, two full lines of the notice's width.
        ordinary.notice =
            "Couldn't join the room: the room is full tonight, every seat is taken by drivers who came "
            "earlier, please try again in a moment";
        const Drawn usual = draw(c.screen, menu, ordinary);
        MenuEnv env = parts.env();
        env.notice = common::OwnText::format("Couldn't join the room: {}",
                                             common::ShownText::cut(std::string(c.letters, 'W')));
        const Drawn d = draw(c.screen, menu, env);
        ASSERT_EQ(d.pixels.size(), std::size_t(c.screen.x * c.screen.y * 4));
        if (c.letters > 200) {
            EXPECT_TRUE(d.look.text.ends_with("WWW\u2026"));
        }
        EXPECT_NEAR(letter_height(d), letter_height(usual), 0.03f * letter_height(usual));
        expect_fits(d, c.screen, c.name.c_str());
        EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(GOLDEN, c.name, d.pixels,
                                                                  static_cast<std::size_t>(c.screen.x),
                                                                  static_cast<std::size_t>(c.screen.y)));
    }
}

// The site's ranked division of 20,000 letters, with a CR LF in it, is cut
// to a name's letters and wrapped under the Ranked row like a field's
// value: the main menu keeps the letters and the lines it has with an
// ordinary division, at every size.
TEST_F(FitFrame, ASitesDivisionOfAnyLengthKeepsTheMainMenusScale) {
    if (!server) GTEST_SKIP();
    const struct {
        std::string name;
        glm::vec2 screen;
    } cases[] = {
        {"menu_ranked_division_480", {480, 270}},
        {"menu_ranked_division_640", {640, 360}},
        {"menu_ranked_division_960", {960, 540}},
    };
    std::string division = "Diamond\r\n> Quit ";
    division += std::string(20000, 'D');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::EnvParts parts;
        Menu menu;
        MenuEnv ordinary = parts.signed_in("Ana");
        ordinary.ranked = RankedStanding{common::ShownText::cut("Gold II"), 1540};
        const Drawn usual = draw(c.screen, menu, ordinary);
        MenuEnv env = parts.signed_in("Ana");
        env.ranked = RankedStanding{common::ShownText::cut(division, RANKED_DIVISION_CHARS), 1540};
        const Drawn d = draw(c.screen, menu, env);
        ASSERT_EQ(d.pixels.size(), std::size_t(c.screen.x * c.screen.y * 4));
        // The division is shown as its cut keeps it, its CR LF blanks, and
        // goes on under the row's words: it opens no line of its own.
        const std::vector<RootRow> rows = Menu::root_items(env);
        const auto ranked =
            std::find_if(rows.begin(), rows.end(), [](const RootRow& r) { return r.label == "Ranked"; });
        ASSERT_NE(ranked, rows.end());
        EXPECT_TRUE(ranked->value.contains("you are " + env.ranked->rank.text() + " 1540")) << ranked->value;
        EXPECT_TRUE(d.look.text.contains("Diamond > Quit DDDDDDD\u2026 1540")) << d.look.text;
        EXPECT_EQ(d.look.line_count, usual.look.line_count) << d.look.text;
        for (const std::string& line : testing::lines_of(d.look.text))
            EXPECT_FALSE(line.starts_with("> Quit")) << d.look.text;
        EXPECT_NEAR(d.text.height / static_cast<float>(d.look.line_count),
                    usual.text.height / static_cast<float>(usual.look.line_count),
                    0.03f * usual.text.height / static_cast<float>(usual.look.line_count));
        expect_fits(d, c.screen, c.name.c_str());
        EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(GOLDEN, c.name, d.pixels,
                                                                  static_cast<std::size_t>(c.screen.x),
                                                                  static_cast<std::size_t>(c.screen.y)));
    }
}

// In windows from 640 × 360 up the menu's logo and margins shrink with the
// window but its letters stop at 13 pixels (capitals 9 pixels tall): the
// status line under the card, and the page itself wherever its own lines
// fit the card at that size, a notice from outside included, while every
// page stays on its card and the card in the window and above the status
// line. menu_refused_640 (640 × 360) is the signed-out root page after a
// long refusal: the logo and the card's margins at half their size, the
// page's letters and the status line "Ana | version test" larger than half,
// and the notice "Couldn't join the room: the room is full…" broken into
// lines of 74 letters on the card.
TEST_F(FitFrame, TheSmallestLettersStayReadableDownTo640By360) {
    if (!server) GTEST_SKIP();
    const std::string refusal =
        "Couldn't join the room: the room is full tonight, every seat is taken by drivers who came "
        "earlier, please try again in a moment";
    // The signed-in root page is taller than a 640 × 360 window holds at
    // that size: it is drawn through a window of its lines, no smaller.
    const struct {
        const char* name;
        Screen screen;
        bool signed_in;
        bool notice;
    } pages[] = {
        {"root", Screen::Root, false, false},
        {"root signed in", Screen::Root, true, false},
        {"refused", Screen::Root, false, true},
        {"settings", Screen::Settings, true, false},
        {"picture", Screen::Picture, true, false},
        {"sound", Screen::Sound, true, false},
        {"multiplayer", Screen::Multiplayer, true, false},
    };
    const glm::vec2 windows[] = {{640, 360}, {720, 405}, {800, 450}, {960, 540}};
    // The mono face's capitals are 0.729 of its size: 9 pixels at 12.35.
    constexpr float MONO_NINE_PIXELS = 12.3f;
    const auto font_of = [](float height, std::size_t lines) {
        return height / (static_cast<float>(lines) * hud::MONO_LINE);
    };
    for (const glm::vec2 screen : windows) {
        for (const auto& p : pages) {
            const std::string what = fmt::format("{} at {}x{}", p.name, screen.x, screen.y);
            SCOPED_TRACE(what);
            testing::EnvParts parts;
            Menu menu;
            menu.screen = p.screen;
            MenuEnv env = p.signed_in ? parts.signed_in("Ana") : parts.env();
            if (p.notice) env.notice = common::testing::own(refusal);
            const Drawn d = draw(screen, menu, env);
            ASSERT_EQ(d.pixels.size(), std::size_t(screen.x * screen.y * 4));
            expect_fits(d, screen, what.c_str());
            EXPECT_GE(font_of(d.text.height, d.drawn_lines), MONO_NINE_PIXELS);
            EXPECT_GE(font_of(d.status.height, 1), 0.99f * hud::SMALLEST_LETTERS_PX);
            EXPECT_LE(d.status.y + d.status.height, screen.y);
            if (p.notice && screen == glm::vec2{640, 360}) {
                EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(GOLDEN, "menu_refused_640",
                                                                          d.pixels, 640, 360));
            }
        }
    }
}

}  // namespace fit_frame_test
}  // namespace client::menu
