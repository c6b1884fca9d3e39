// The meter rows' operations: bars with round ends or hidden, row lines
// written and moved with their copies, every call sent again.
#include <gtest/gtest.h>

#include "client/hud/meters.hpp"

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

}  // namespace
}  // namespace client::hud
