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
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client/hud/hud.hpp"

#include "common/tests/support/own_text.hpp"
#include "client/hud/run_lines.hpp"
#include "client/hud/texts.hpp"
#include "client/hud/update.hpp"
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

// The race HUD at the full size it keeps in a window of 640 × 360 (k = 1,
// the laid-out HUD in a window half its height and width), filled as in a
// run with an effect running (its meter row under the medal table, right
// of the car diagram) and after a finish with the award line, a notice and
// the hint: no two of the lines, the effect meter row, the tachometer's ring
// and the car diagram cross, each inside the window. A long finish table
// is drawn smaller and kept inside the window, on its card over what lies
// under it. hud_small_window_finish (640 × 360) is the finish without the
// table: the timer and the checkpoint count at the top, the medal table at
// the top right, "Gold medal" and "New personal best" under the medal
// table right of the car diagram, the ring at the bottom left and the hint
// "N next track, Enter drive again, Escape menu" centred under it.
class SmallHud : public HudFrame {
protected:
    static constexpr glm::vec2 SMALL{640, 360};

    struct Box {
        std::string name;
        Rect r;
    };

    void SetUp() override {
        BuiltInGlTest::SetUp();  // a HUD of its own size, not the big frame's
        if (!server) return;
        fonts = load_fonts(VELARKIN_SOURCE_DIR);
        ui.emplace(SMALL);
        hud.emplace(Hud::with_fonts(*ui, fonts, client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR),
                                    hud_scale(SMALL, 1.0f)));
        hud->set(*ui, "timer", "0:41.2");
        hud->set(*ui, "checkpoints", "Checkpoint 3/3");
        hud->set(*ui, "map", "Test Loop");
        hud->set(*ui, "medals", "AUTHOR\nGOLD\nSILVER\nBRONZE\nPB");
        hud->set(*ui, "medal_times", "0:13.8040\n0:15.1844\n0:17.2550\n0:20.7060\n0:41.2030");
        hud->set(*ui, "menu", "");
        hud->set(*ui, "finish", "");
        hud->set_tach(*ui, Tach{std::vector<Color>(24, Color{90, 255, 110, 255}), "3", "142", "km/h"});
    }

    // Lays the HUD out as the update step does, for `steps` steps.
    void lay_out(const RaceFigures& race) {
        for (int step = 0; step < 3; ++step) {
            ui->update(SMALL, 1.0f / 60.0f);
            place_lines(*hud, *ui, SMALL, LogoMode::None, race);
        }
        ui->update(SMALL, 0.0f);
    }

    // Every line drawn, the meter rows, the ring and the car diagram.
    std::vector<Box> drawn_boxes() {
        std::vector<Box> out;
        for (const LineSpec& line : line_table()) {
            const kelvane_ui::Widget* w = ui->try_get(hud->lines.find(line.name)->second.text);
            // A line that waits for its place is laid out unseen.
            if (w == nullptr || !w->visible || hud->waiting(line.name) || hud->drawn(*ui, line.name).empty())
                continue;
            out.push_back({std::string(line.name), hud->bounds(*ui, line.name)});
        }
        const auto box_of = [&](std::span<const WidgetHandle> widgets, const char* name) {
            std::optional<Rect> all;
            for (WidgetHandle h : widgets) {
                const kelvane_ui::Widget* w = ui->try_get(h);
                if (w == nullptr || !w->visible) continue;
                const kelvane_ui::UiRect r = ui->screen_bounds(h);
                if (r.size.x <= 0.0f || r.size.y <= 0.0f) continue;
                const Rect b{r.position.x, r.position.y, r.size.x, r.size.y};
                if (!all) {
                    all = b;
                    continue;
                }
                const float x0 = std::min(all->x, b.x), y0 = std::min(all->y, b.y);
                const float x1 = std::max(all->x + all->width, b.x + b.width);
                const float y1 = std::max(all->y + all->height, b.y + b.height);
                all = Rect{x0, y0, x1 - x0, y1 - y0};
            }
            if (all) out.push_back({name, *all});
        };
        box_of(hud->lamps, "ring");
        std::vector<WidgetHandle> diagram(hud->plates.begin(), hud->plates.end());
        diagram.insert(diagram.end(), hud->tiles.begin(), hud->tiles.end());
        box_of(diagram, "car diagram");
        for (std::size_t i = 0; i < hud->meters_held.size(); ++i) {
            const MeterRow& row = hud->meter_rows[i];
            std::vector<WidgetHandle> parts{row.label.text, row.value.text};
            parts.insert(parts.end(), row.bars.begin(), row.bars.end());
            box_of(parts, "meter row");
        }
        if (!hud->drawn(*ui, "finish").empty())
            box_of(std::span<const WidgetHandle>(&hud->cards[1], 1), "finish card");
        return out;
    }

    // No two boxes cross (the finish table lies on its own card), and each
    // is inside the window.
    static void expect_apart(const std::vector<Box>& boxes, std::string_view cover_ok = {}) {
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Rect& a = boxes[i].r;
            EXPECT_GE(a.x, 0.0f) << boxes[i].name;
            EXPECT_GE(a.y, 0.0f) << boxes[i].name;
            EXPECT_LE(a.x + a.width, SMALL.x) << boxes[i].name;
            EXPECT_LE(a.y + a.height, SMALL.y) << boxes[i].name;
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                const Rect& b = boxes[j].r;
                // The finish table lies on its card, the gear inside the ring.
                const auto pair = [&](std::string_view x, std::string_view y) {
                    return (boxes[i].name == x && boxes[j].name == y) ||
                           (boxes[i].name == y && boxes[j].name == x);
                };
                if (pair("finish", "finish card") || pair("gear", "ring")) continue;
                // The finish table, which takes the keys, lies on its card
                // over what is under it.
                if (!cover_ok.empty() &&
                    (boxes[i].name.starts_with(cover_ok) || boxes[j].name.starts_with(cover_ok)))
                    continue;
                const bool cross = a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
                                   b.y < a.y + a.height;
                EXPECT_FALSE(cross) << boxes[i].name << " (" << a.x << ", " << a.y << ", " << a.width << " × "
                                    << a.height << ") crosses " << boxes[j].name << " (" << b.x << ", " << b.y
                                    << ", " << b.width << " × " << b.height << ")";
            }
        }
    }

};

TEST_F(SmallHud, ARunsLinesStayApartIn640By360) {
    if (!server) GTEST_SKIP();
    const std::array<EffectMeter, 1> meters{{{0, false, 4.2f, 6.0f}}};
    hud->set(*ui, "effects", common::testing::own(std::string(effect_label(game::sim::EffectKind{}))));
    hud->set_effect_meters(1, meters, 10.0);
    hud->set_effect_meters(1, meters, 11.0);
    hud->set(*ui, "notice", "Off the map: Backspace to respawn");
    RaceFigures race;
    race.tyres = std::array<TyreReading, 4>{};
    race.effects = 1;
    race.meter_rows = 1;
    lay_out(race);
    expect_apart(drawn_boxes());
}

TEST_F(SmallHud, AFinishsLinesStayApartIn640By360) {
    if (!server) GTEST_SKIP();
    hud->set(*ui, "award_line", "Gold medal");
    hud->set(*ui, "notice", "New personal best");
    hud->set(*ui, "hint", finish_hint(true, false, false, false, true, {"Enter", "Escape", "N"}));
    std::string table = "   DRIVER            TIME";
    for (int i = 1; i <= 8; ++i)
        table += fmt::format("\n{:2}. Driver {:<10} 0:{:02}.{:03}", i, i, 40 + i, 17 * i);
    hud->set(*ui, "finish", common::testing::own(table));
    hud->set_finish_columns(table);
    RaceFigures race;
    race.tyres = std::array<TyreReading, 4>{};
    race.award_shown = true;
    lay_out(race);
    expect_apart(drawn_boxes(), "finish");
    hud->set(*ui, "finish", "");
    lay_out(race);
    expect_apart(drawn_boxes());
    const std::vector<std::uint8_t> pixels = frame();
    ASSERT_EQ(pixels.size(), std::size_t(SMALL.x * SMALL.y * 4));
    EXPECT_TRUE(
        kelvane_impl::testing::matches_golden_picture(GOLDEN, "hud_small_window_finish", pixels, 640, 360));
}

}  // namespace
}  // namespace client::hud
