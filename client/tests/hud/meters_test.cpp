// The meter rows' operations: bars with round ends or hidden, row lines
// written and moved with their copies, every call sent again.
#include <gtest/gtest.h>

#include "client/hud/meters.hpp"

#include <array>
#include <cmath>
#include <span>
#include <vector>

namespace client::hud {
namespace {

namespace kw = kelvane_ui::widget_kind;

class MeterRows : public ::testing::Test {
protected:
    void SetUp() override {
        hud.emplace(Hud::with_fonts(ui, load_fonts(VELARKIN_SOURCE_DIR),
                                    client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), 1.0f));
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

TEST_F(MeterRows, TimersTakeTheirDefaultTotalAndNeverEndlessOnes) {
    using game::sim::effect_until_reset;
    using game::sim::EffectKind;
    struct Case {
        const char* what;
        game::sim::Effects effects;
        bool until_reset;
        float value, maximum;
    };
    auto turbo = [](std::uint32_t left, std::uint32_t total) {
        game::sim::Effects e;
        e.turbo_left = left;
        e.turbo_total = total;
        return e;
    };
    auto rocket = [](std::uint32_t left, std::uint32_t total) {
        game::sim::Effects e;
        e.rocket_left = left;
        e.rocket_total = total;
        return e;
    };
    auto skis = [](std::uint32_t front, std::uint32_t rear) {
        game::sim::Effects e;
        e.skis_front = e.skis_rear = true;
        e.skis_left = {front, rear};
        return e;
    };
    const Case cases[] = {
        {"turbo at its default total", turbo(200, 0), false, 1.0f, 2.0f},
        {"a total raised to what is left", turbo(200, 100), false, 1.0f, 1.0f},
        {"a rocket's default", rocket(600, 0), false, 3.0f, 6.0f},
        {"an endless rocket", rocket(effect_until_reset, 0), true, 0, 0},
        {"an endless total", rocket(10, effect_until_reset), true, 0, 0},
        {"SKIS takes the rear skis, ending first", skis(300, 100), false, 0.5f, 0.5f},
        {"SKIS takes the front skis when both end together", skis(100, 100), false, 0.5f, 0.5f},
        {"SKIS takes the only timed skis", skis(0, 40), false, 0.2f, 0.2f},
        {"SKIS until a reset", skis(0, 0), true, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<EffectMeter> meters = meters::effect_meters(c.effects);
        ASSERT_EQ(meters.size(), 1u) << c.what;
        EXPECT_EQ(meters[0].until_reset, c.until_reset) << c.what;
        if (c.until_reset) continue;
        EXPECT_FLOAT_EQ(meters[0].value, c.value) << c.what;
        EXPECT_FLOAT_EQ(meters[0].maximum, c.maximum) << c.what;
    }
    EXPECT_EQ(meters::effect_meters(skis(300, 100))[0].kind, std::uint8_t(EffectKind::SkisAll));
}

TEST_F(MeterRows, BarsFadeForFourTenthsGiveWayAtNineAndGlideUp) {
    auto meter = [](std::uint8_t kind) { return EffectMeter{kind, false, 1.0f, 2.0f}; };
    // A bar ended at 10.0 lives through 10.39 and is gone at 10.4.
    std::vector<EffectMeter> rows{meter(0)};
    hud->set_effect_meters(1, rows, 9.0);
    hud->set_effect_meters(0, {}, 10.0);
    hud->set_effect_meters(0, {}, 10.39);
    EXPECT_EQ(hud->meters_held.size(), 1u);
    hud->set_effect_meters(0, {}, 10.4);
    EXPECT_TRUE(hud->meters_held.empty());

    // Seven running and two fading: the first fading one gives way.
    rows.clear();
    for (std::uint8_t k = 0; k < 9; ++k) rows.push_back(meter(k));
    hud->set_effect_meters(9, std::span(rows).first(8), 20.0);
    ASSERT_EQ(hud->meters_held.size(), 8u);
    std::vector<EffectMeter> later(rows.begin() + 2, rows.end());  // kinds 0 and 1 end, 8 starts
    hud->set_effect_meters(7, later, 20.05);
    ASSERT_EQ(hud->meters_held.size(), 8u);
    EXPECT_EQ(hud->meters_held[0].meter.kind, 1u);
    EXPECT_TRUE(hud->meters_held[0].ending_at.has_value());
    EXPECT_EQ(hud->meters_held.back().meter.kind, 8u);
    // None fading: the first bar gives way.
    hud->set_effect_meters(0, {}, 5.0);  // time went back: all dropped
    EXPECT_TRUE(hud->meters_held.empty());
    hud->set_effect_meters(9, rows, 6.0);
    ASSERT_EQ(hud->meters_held.size(), 8u);
    EXPECT_EQ(hud->meters_held[0].meter.kind, 1u);

    // A new bar starts at its target; the one under a faded bar glides up 28.
    hud->set_effect_meters(0, {}, 1.0);
    const std::vector<EffectMeter> two{meter(0), meter(5)};
    hud->set_effect_meters(2, two, 2.0);
    EXPECT_FLOAT_EQ(hud->meters_held[0].row_y, 178.0f + 40.0f);
    EXPECT_FLOAT_EQ(hud->meters_held[1].row_y, 178.0f + 40.0f + 28.0f);
    const std::vector<EffectMeter> one{meter(5)};
    hud->set_effect_meters(1, one, 2.2);
    hud->set_effect_meters(1, one, 2.65);  // the ended bar is gone
    ASSERT_EQ(hud->meters_held.size(), 1u);
    const float from = hud->meters_held[0].row_y;
    hud->set_effect_meters(1, one, 2.7);
    const float target = 198.0f;
    EXPECT_NEAR(hud->meters_held[0].row_y, from + (target - from) * (1.0f - std::exp(-12.0f * 0.05f)), 1e-3f);
    // No effect at all: the base is 176.
    hud->set_effect_meters(0, {}, 0.5);
    hud->set_effect_meters(0, std::span(two).first(1), 0.6);
    EXPECT_FLOAT_EQ(hud->meters_held[0].row_y, 176.0f);
}

TEST_F(MeterRows, TheDetailTextNamesEachEffectOnlyWhenThereAreSeveral) {
    using game::sim::EffectKind;
    game::sim::Effects effects;
    effects.turbo_left = 300;
    const std::array<EffectKind, 1> alone{EffectKind::Turbo};
    EXPECT_EQ(meters::effects_detail(effects, alone), effects.described(EffectKind::Turbo));
    const std::array<EffectKind, 2> both{EffectKind::Turbo, EffectKind::Spring};
    EXPECT_EQ(meters::effects_detail(effects, both),
              "TURBO: " + effects.described(EffectKind::Turbo) +
                  "\nSPRING: " + effects.described(EffectKind::Spring));
    EXPECT_EQ(meters::effects_detail(effects, {}), "");
}

}  // namespace
}  // namespace client::hud
