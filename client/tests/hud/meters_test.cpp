// The meter rows' operations: bars with round ends or hidden, row lines
// written and moved with their copies, every call sent again.
#include <gtest/gtest.h>

#include "client/hud/meters.hpp"

#include <array>
#include <span>
#include <vector>

namespace client::hud {
namespace {

namespace kw = kelvane_ui::widget_kind;

class MeterRows : public ::testing::Test {
protected:
    void SetUp() override {
        hud.emplace(Hud::with_fonts(ui, load_fonts(VELARKIN_SOURCE_DIR), 1.0f));
        ui.update({1280, 720}, 0);
    }
    const kelvane_ui::Widget& widget(WidgetHandle h) { return *ui.try_get(h); }

    UserInterface ui{glm::vec2(1280, 720)};
    std::optional<Hud> hud;
};

TEST_F(MeterRows, BarsGetRoundEndsOrAreOnlyHidden) {
    const MeterRow& row = hud->meter_rows[0];
    const std::uint64_t before = hud->messages_sent();
    meters::place(*hud, ui, row.bars[1], 10, 0.4f, Color{1, 2, 3, 255}, {100, 6, 1});
    EXPECT_EQ(hud->messages_sent() - before, 1u);
    ui.update({1280, 720}, 0);
    EXPECT_FALSE(widget(row.bars[1]).visible);

    meters::place(*hud, ui, row.bars[1], 10, 40, Color{1, 2, 3, 255}, {100, 6, 0.5f});
    ui.update({1280, 720}, 0);
    const kelvane_ui::Widget& bar = widget(row.bars[1]);
    EXPECT_TRUE(bar.visible);
    EXPECT_EQ(bar.desired_position, glm::vec2(10, 100));
    EXPECT_EQ(bar.width, 40.0f);
    EXPECT_EQ(bar.as<kw::Border>()->corner_radius, 3.0f);
    EXPECT_EQ(bar.opacity, 0.5f);
    EXPECT_EQ(bar.background, kelvane_ui::Brush(kelvane_ui::brush::Solid{Color{1, 2, 3, 255}}));
    // The same again is sent again.
    const std::uint64_t again = hud->messages_sent();
    meters::place(*hud, ui, row.bars[1], 10, 40, std::nullopt, {100, 6, 0.5f});
    EXPECT_EQ(hud->messages_sent() - again, 6u);
}

TEST_F(MeterRows, RowLinesMoveWithTheirCopiesAndOpacity) {
    const HudText& label = hud->meter_rows[2].label;
    meters::set_text(*hud, ui, label, "GRIP");
    meters::put(*hud, ui, label, {200, 300}, 2.0f, 0.5f);
    ui.update({1280, 720}, 0);
    EXPECT_EQ(ui.formatted_text(label.text)->text(), "GRIP");
    EXPECT_EQ(widget(label.text).desired_position, glm::vec2(200, 300));
    EXPECT_EQ(widget(label.outlines[0]).desired_position, glm::vec2(202, 303));
    for (WidgetHandle w : label.outlines) {
        EXPECT_EQ(widget(w).opacity, 0.5f);
        EXPECT_EQ(ui.formatted_text(w)->text(), "GRIP");
    }
    meters::set_text(*hud, ui, label, "");
    ui.update({1280, 720}, 0);
    EXPECT_FALSE(widget(label.text).visible);
    for (WidgetHandle w : label.outlines) EXPECT_FALSE(widget(w).visible);
}

TEST_F(MeterRows, EffectsGiveOneMeterEachInSecondsOrUntilReset) {
    game::sim::Effects effects;
    effects.turbo_left = 300;
    effects.turbo_total = 400;
    effects.overdrive_left = game::sim::effect_until_reset;
    effects.skis_front = true;  // a ski counter of 0 lasts until reset
    const std::vector<EffectMeter> meters = meters::effect_meters(effects);
    ASSERT_EQ(meters.size(), 3u);
    EXPECT_EQ(meters[0].kind, std::uint8_t(game::sim::EffectKind::Turbo));
    EXPECT_FALSE(meters[0].until_reset);
    EXPECT_FLOAT_EQ(meters[0].value, 1.5f);
    EXPECT_FLOAT_EQ(meters[0].maximum, 2.0f);
    EXPECT_EQ(meters[1].kind, std::uint8_t(game::sim::EffectKind::Overdrive));
    EXPECT_TRUE(meters[1].until_reset);
    EXPECT_EQ(meters[2].kind, std::uint8_t(game::sim::EffectKind::SkisFront));
    EXPECT_TRUE(meters[2].until_reset);
    EXPECT_TRUE(meters::effect_meters(game::sim::Effects{}).empty());
}

TEST_F(MeterRows, ARowFadesInOverItsFirstMomentAndOutAfterItsEnd) {
    const glm::vec2 screen{1280, 720};
    const std::array<EffectMeter, 1> turbo{{{0, false, 1.5f, 2.0f}}};
    const MeterRow& row = hud->meter_rows[0];
    const auto step = [&](std::span<const EffectMeter> meters, double now) {
        hud->set_effect_meters(meters.size(), meters, now);
        meters::place_effect_meters(*hud, ui, screen);
        ui.update(screen, 0);
    };
    step(turbo, 10.0);
    ASSERT_EQ(hud->meters_held.size(), 1u);
    EXPECT_FALSE(widget(row.bars[0]).visible) << "a row starting now is not seen yet";
    EXPECT_FALSE(widget(row.label.text).visible);

    step(turbo, 10.28);
    const kelvane_ui::Widget& track = widget(row.bars[0]);
    ASSERT_TRUE(track.visible);
    EXPECT_NEAR(track.width, 220.0f, 1e-3f);
    EXPECT_NEAR(track.desired_position.x, 640.0f - 110.0f, 1e-3f);
    EXPECT_NEAR(track.opacity.value_or(-1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(widget(row.bars[1]).width, 220.0f * 0.75f, 1e-3f) << "filled to 1.5 s of 2";
    EXPECT_EQ(widget(row.bars[1]).background,
              kelvane_ui::Brush(kelvane_ui::brush::Solid{Color{255, 135, 30, 255}}));
    EXPECT_TRUE(widget(row.bars[2]).visible) << "the marker at the end of a part fill";
    EXPECT_EQ(ui.formatted_text(row.label.text)->text(), "TURBO");
    EXPECT_EQ(ui.formatted_text(row.value.text)->text(), "1.5 s");

    // The effect ends: the row fades for 0.4 s and is gone.
    step({}, 11.0);
    ASSERT_EQ(hud->meters_held.size(), 1u);
    ASSERT_TRUE(hud->meters_held[0].ending_at.has_value());
    step({}, 11.2);
    EXPECT_NEAR(widget(row.bars[0]).opacity.value_or(-1.0f), 0.75f, 1e-4f);
    step({}, 11.4);
    EXPECT_TRUE(hud->meters_held.empty());
    EXPECT_FALSE(widget(row.bars[0]).visible);
    EXPECT_FALSE(widget(row.value.text).visible);
    // Nothing held, nothing sent.
    const std::uint64_t before = hud->messages_sent();
    step({}, 12.0);
    EXPECT_EQ(hud->messages_sent(), before);
}

}  // namespace
}  // namespace client::hud
