// The tuning panel on screen: a group's rows built from its knobs, the
// slider's echo that changes nothing, a moved slider, a row's and the
// panel's reset, the group buttons, wheel scrolling a row at a time, and on a
// real GL context (a private Xvfb with Mesa) the golden picture in
// client/tests/golden/:
//   tune_panel_fog: the panel's dark column at the right edge over the blue
//     backdrop, "TUNING   Picture: fog   stock" at the top, the grid of group
//     buttons, the "stock" and "close" buttons, then the three fog rows:
//     "fog_height" and its value in amber with its slider moved and its
//     reset button enabled, "fog_air_height" and "fog_air_depth" in light
//     grey with their reset buttons dimmed.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/hud/hud.hpp"
#include "client/settings/look_tune/look_tune.hpp"
#include "client/settings/tune_panel/tune_panel.hpp"
#include "client/testing/hud_frame.hpp"
#include "game/sim/tuning/knobs.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::settings::tune_panel {
namespace {

constexpr glm::vec2 SCREEN{1280, 720};
constexpr kelvane_ui::Color BACKDROP{70, 90, 120, 255};
constexpr std::string_view GOLDEN = "client/tests/golden";

const client::hud::HudFonts& fonts() {
    static const client::hud::HudFonts loaded = client::hud::load_fonts(VELARKIN_SOURCE_DIR);
    return loaded;
}

std::size_t group_index(std::string_view name) {
    const auto& names = groups();
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

std::string text_of(const kelvane_ui::UserInterface& ui, kelvane_ui::WidgetHandle widget) {
    const kelvane_ui::FormattedText* text = ui.formatted_text(widget);
    return text ? text->text() : std::string();
}

kelvane_ui::Color colour_of(const kelvane_ui::UserInterface& ui, kelvane_ui::WidgetHandle widget) {
    return std::get<kelvane_ui::brush::Solid>(ui.formatted_text(widget)->brush).color;
}

class PanelModel : public ::testing::Test {
protected:
    void TearDown() override {
        for (const auto& knob : look_tune::look_knobs()) look_tune::reset_knob(knob);
    }
    kelvane_ui::UiMessage slider_at(const RowWidgets& row, float position) {
        return {row.slider, kelvane_ui::msg::ValueChanged{position}};
    }
    kelvane_ui::UiMessage click(kelvane_ui::WidgetHandle widget) {
        return {widget, kelvane_ui::msg::Click{}};
    }

    game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    client::audio::SoundTune sound;
    kelvane_ui::UserInterface ui{SCREEN};
    TunePanel panel = TunePanel::build(ui, fonts().semi, 1.0f, SCREEN);
};

TEST_F(PanelModel, OpensOnAGroupOfRows) {
    panel.group = static_cast<std::uint32_t>(group_index("Picture: fog"));
    panel.open(ui, params, sound);
    ui.update(SCREEN, 0.0f);
    ASSERT_EQ(panel.rows.size(), 3u);
    EXPECT_EQ(text_of(ui, panel.rows[0].name), "fog_height");
    EXPECT_EQ(text_of(ui, panel.header), "TUNING   Picture: fog   stock");
    EXPECT_EQ(panel.group_buttons.size(), groups().size());
    EXPECT_FALSE(ui.try_get(panel.rows[0].reset)->enabled);
    EXPECT_EQ(ui.screen_bounds(panel.root).position.x, SCREEN.x - 780.0f);
    EXPECT_FLOAT_EQ(
        ui.screen_bounds(panel.rows[1].row).position.y - ui.screen_bounds(panel.rows[0].row).position.y,
        26.0f);
    // Past the last group: the last.
    panel.show_group(ui, 100000, params, sound);
    EXPECT_EQ(panel.group, groups().size() - 1);
}

TEST_F(PanelModel, TheSlidersEchoIsNoChangeAndAMoveIs) {
    panel.group = static_cast<std::uint32_t>(group_index("Picture: fog"));
    panel.open(ui, params, sound);
    const RowWidgets row = panel.rows[0];
    const float at = static_cast<float>(row.knob.slider_position(params, sound));
    PanelAnswer echo = panel.take(ui, slider_at(row, at), params, sound);
    EXPECT_TRUE(echo.taken);
    EXPECT_FALSE(echo.changed);
    EXPECT_TRUE(row.knob.is_stock(params, sound));

    const PanelAnswer moved = panel.take(ui, slider_at(row, at + 0.1f), params, sound);
    EXPECT_EQ(moved.changed, "look.fog_height");
    ui.update(SCREEN, 0.0f);
    EXPECT_FALSE(row.knob.is_stock(params, sound));
    EXPECT_EQ(colour_of(ui, row.name), CHANGED_COLOUR);
    EXPECT_EQ(text_of(ui, row.value), format_value(row.knob.value(params, sound), "m"));
    EXPECT_TRUE(ui.try_get(row.reset)->enabled);
    // Look knobs are not counted in the header.
    EXPECT_EQ(text_of(ui, panel.header), "TUNING   Picture: fog   stock");

    const PanelAnswer reset = panel.take(ui, click(row.reset), params, sound);
    EXPECT_EQ(reset.changed, "look.fog_height");
    ui.update(SCREEN, 0.0f);
    EXPECT_TRUE(row.knob.is_stock(params, sound));
    EXPECT_EQ(colour_of(ui, row.name), STOCK_COLOUR);
    EXPECT_FALSE(ui.try_get(row.reset)->enabled);
}

TEST_F(PanelModel, StockGroupsCloseAndScroll) {
    panel.open(ui, params, sound);
    panel.show_group(ui, 0, params, sound);
    ASSERT_GE(panel.rows.size(), 2u);
    panel.take(ui, slider_at(panel.rows[0], 1.0f), params, sound);
    ui.update(SCREEN, 0.0f);
    EXPECT_EQ(text_of(ui, panel.header).find("1 physics and 0 sound knobs changed") != std::string::npos,
              true)
        << text_of(ui, panel.header);
    const PanelAnswer stock = panel.take(ui, click(panel.stock_button), params, sound);
    EXPECT_EQ(stock.changed, "everything, back to stock");
    EXPECT_TRUE(game::sim::tuning::changed(params).empty());

    const std::size_t fog = group_index("Picture: fog");
    EXPECT_FALSE(panel.take(ui, click(panel.group_buttons[fog]), params, sound).changed);
    EXPECT_EQ(panel.group, fog);

    ui.update(SCREEN, 0.0f);
    const float top = ui.screen_bounds(panel.rows[1].row).position.y;
    panel.scroll(ui, 1);
    ui.update(SCREEN, 0.0f);
    EXPECT_FLOAT_EQ(ui.screen_bounds(panel.rows[1].row).position.y, top - 26.0f);
    panel.scroll(ui, 50);
    EXPECT_EQ(panel.first_row, panel.rows.size() - 1);
    panel.scroll(ui, -50);
    EXPECT_EQ(panel.first_row, 0u);

    EXPECT_TRUE(panel.take(ui, click(panel.close_button), params, sound).close);
    panel.close(ui);
    EXPECT_FALSE(panel.take(ui, click(panel.stock_button), params, sound).taken)
        << "a closed panel takes nothing";
}

class PanelFrame : public kelvane_impl::renderer::testing::BuiltInGlTest {
protected:
    void TearDown() override {
        for (const auto& knob : look_tune::look_knobs()) look_tune::reset_knob(knob);
        BuiltInGlTest::TearDown();
    }
};

TEST_F(PanelFrame, TheFogGroupWithOneChangedRowMatchesItsGoldenPicture) {
    if (!server) GTEST_SKIP();
    game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    client::audio::SoundTune sound;
    kelvane_ui::UserInterface ui{SCREEN};
    TunePanel panel = TunePanel::build(ui, fonts().semi, 1.0f, SCREEN);
    panel.group = static_cast<std::uint32_t>(group_index("Picture: fog"));
    panel.open(ui, params, sound);
    ASSERT_EQ(panel.rows.size(), 3u);
    ASSERT_TRUE(
        panel.take(ui, {panel.rows[0].slider, kelvane_ui::msg::ValueChanged{0.25f}}, params, sound).changed);
    panel.refresh_row(ui, panel.rows[0], params, sound);
    ui.update(SCREEN, 0.0f);
    auto pixels = client::testing::draw_hud_frame(server, *resources, ui, BACKDROP);
    ASSERT_TRUE(pixels.has_value()) << pixels.error();
    ASSERT_EQ(pixels->size(), std::size_t(SCREEN.x * SCREEN.y * 4));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(GOLDEN, "tune_panel_fog", *pixels, 1280, 720));
    // Left of the panel the backdrop shows untouched.
    const std::size_t i = 4 * std::size_t((720 - 1 - 360) * 1280 + 200);
    EXPECT_EQ((*pixels)[i], BACKDROP.r);
    EXPECT_EQ((*pixels)[i + 2], BACKDROP.b);
}

}  // namespace
}  // namespace client::settings::tune_panel
