// HUD frames on a real GL context (a private Xvfb with Mesa), each against
// its golden picture in client/tests/golden/:
//   hud_race_lines: at 1280 × 720 the race time "1:05.3" centred at the top,
//     "2 / 5" checkpoints and the split "+0.412" in red under it, the effect
//     line "BOOST" in light blue; the gear "3" in lime, the speed "142" and
//     its unit "km/h" at the bottom right; every line with its dark outline.
//   hud_menu_block: the menu's page "SETTINGS" (lime heading), three rows
//     with "Volume" selected (pale lime on the lime bar, its left edge a
//     solid lime stroke) and a grey hint row, on the dark card with the lime
//     frame 24 pixels out.
//   hud_loading: the lime-striped "VELARKIN" logo 800 pixels wide across the
//     middle, and "Loading." in lime under it.
#include <gtest/gtest.h>

#include <array>

#include "client/hud/hud.hpp"
#include "client/hud/texts.hpp"
#include "client/testing/hud_frame.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::hud {
namespace {

constexpr glm::vec2 SCREEN{1280, 720};
constexpr kelvane_ui::Color BACKDROP{70, 90, 120, 255};
constexpr std::string_view GOLDEN = "client/tests/golden";

using Pixel = std::array<std::uint8_t, 4>;
Pixel at(const std::vector<std::uint8_t>& pixels, int x, int y) {
    const std::size_t i = 4 * std::size_t((int(SCREEN.y) - 1 - y) * int(SCREEN.x) + x);
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

class HudFrame : public kelvane_impl::renderer::testing::BuiltInGlTest {
protected:
    void SetUp() override {
        BuiltInGlTest::SetUp();
        if (!server) return;
        fonts = load_fonts(VELARKIN_SOURCE_DIR);
        ui.emplace(SCREEN);
        hud.emplace(
            Hud::with_fonts(*ui, fonts, client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), 1.0f));
    }
    std::vector<std::uint8_t> frame() {
        auto pixels = client::testing::draw_hud_frame(server, *resources, *ui, BACKDROP);
        EXPECT_TRUE(pixels.has_value()) << pixels.error();
        return pixels ? std::move(*pixels) : std::vector<std::uint8_t>{};
    }

    HudFonts fonts;
    std::optional<UserInterface> ui;
    std::optional<Hud> hud;
};

TEST_F(HudFrame, RaceLinesMatchTheirGoldenPicture) {
    if (!server) GTEST_SKIP();
    hud->set(*ui, "timer", "1:05.3");
    hud->set(*ui, "checkpoints", "2 / 5");
    const std::array<ColorRange, 1> behind{{{0, 6, Color{255, 90, 80, 255}}}};
    hud->set_colored(*ui, "split", "+0.412", behind);
    hud->set(*ui, "effects", "BOOST");
    hud->set_tach(*ui, Tach{{}, "3", "142", "km/h"});
    ui->update(SCREEN, 0.0f);  // the widths the centring reads
    const std::array<Placement, 4> placed{
        {{"timer", -1, 24}, {"checkpoints", -1, 76}, {"split", -1, 108}, {"effects", -1, 142}}};
    hud->layout(*ui, SCREEN, placed);
    hud->put_text(*ui, "gear", {1060, 600});
    hud->put_text(*ui, "speed", {1110, 612});
    hud->put_text(*ui, "speed_unit", {1190, 632});
    const std::vector<std::uint8_t> pixels = frame();
    ASSERT_EQ(pixels.size(), std::size_t(SCREEN.x * SCREEN.y * 4));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(GOLDEN, "hud_race_lines", pixels, 1280, 720));
    // Nothing drawn far from the lines; the timer centred on the screen.
    EXPECT_EQ(at(pixels, 200, 400), (Pixel{70, 90, 120, 255}));
    const Rect timer = hud->bounds(*ui, "timer");
    EXPECT_NEAR(timer.x + timer.width / 2, 640.0f, 1.0f);
    EXPECT_FLOAT_EQ(timer.y, 24.0f);
}

TEST_F(HudFrame, TheMenuBlockMatchesItsGoldenPicture) {
    if (!server) GTEST_SKIP();
    MenuLook look;
    look.text = "SETTINGS\n  Volume      80\n  Camera   Chase\n  Back\nEnter changes, Esc goes back";
    look.marks = {{0, LineStyle::Heading}, {1, LineStyle::Selected}, {4, LineStyle::Hints}};
    look.rows = 3;
    look.selected_line = 1;
    look.line_count = 5;
    hud->set(*ui, "menu", look.text);
    hud->set_look(*ui, "menu", look);
    const std::array<Placement, 1> placed{{{"menu", 60, 60}}};
    hud->layout(*ui, SCREEN, placed);
    ui->update(SCREEN, 0.0f);  // the text's rectangle the card reads
    const std::optional<Rect> card = hud->card_round(*ui, hud->cards[0], "menu", std::nullopt, 0, 30);
    ASSERT_TRUE(card.has_value());
    hud->place_bar(*ui, "menu", card);
    const std::vector<std::uint8_t> pixels = frame();
    ASSERT_EQ(pixels.size(), std::size_t(SCREEN.x * SCREEN.y * 4));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(GOLDEN, "hud_menu_block", pixels, 1280, 720));
    // The card's lime frame, and the backdrop beyond it.
    EXPECT_EQ(at(pixels, int(card->x) + 1, int(card->y + card->height / 2)), (Pixel{156, 242, 58, 255}));
    EXPECT_EQ(at(pixels, int(card->x + card->width) + 4, 300), (Pixel{70, 90, 120, 255}));
    // A point inside the selected row maps back to it.
    const Rect text = hud->bounds(*ui, "menu");
    EXPECT_EQ(hud->line_at(*ui, "menu", {text.x + 10, text.y + text.height * 1.5f / 5}, 5), 1u);
}

TEST_F(HudFrame, TheLoadingScreenMatchesItsGoldenPicture) {
    if (!server) GTEST_SKIP();
    const std::array<std::string_view, 1> keep{"loading_map"};
    hud->only(*ui, keep);
    hud->set(*ui, "loading_map", loading_dots(0.5f));
    hud->put(*ui, hud->logo, sent::Visible{true});
    hud->put(*ui, hud->logo, sent::Position{{240, 288 - 70.75f}});
    hud->put(*ui, hud->logo, sent::Width{800});
    hud->put(*ui, hud->logo, sent::Height{141.5f});
    ui->update(SCREEN, 0.0f);
    const std::array<Placement, 1> placed{{{"loading_map", -1, -5}}};
    hud->layout(*ui, SCREEN, placed);
    const std::vector<std::uint8_t> pixels = frame();
    ASSERT_EQ(pixels.size(), std::size_t(SCREEN.x * SCREEN.y * 4));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(GOLDEN, "hud_loading", pixels, 1280, 720));
    EXPECT_EQ(hud->drawn(*ui, "loading_map"), "Loading.  ");
    // The logo's transparent corner shows the backdrop.
    EXPECT_EQ(at(pixels, 242, 220), (Pixel{70, 90, 120, 255}));
}

}  // namespace
}  // namespace client::hud
