// The change cache in front of the UI: a value equal to the last one sent to
// a widget is not sent again; a position is the same place within a
// thousandth of a pixel, so float noise from measured sizes settles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "client/hud/hud.hpp"
#include "client/hud/utf8.hpp"
#include "kelvane-ui/text/formatted_text.hpp"

namespace client::hud {
namespace {

class SentCache : public ::testing::Test {
protected:
    void SetUp() override {
        hud.emplace(Hud::with_fonts(ui, load_fonts(VELARKIN_SOURCE_DIR),
                                    client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), 1.0f));
        ui.update({1280, 720}, 0);
    }
    // The messages one put sends after `first` was sent.
    std::uint64_t sent_after(glm::vec2 first, glm::vec2 then) {
        const WidgetHandle w = hud->meter_rows[0].bars[0];
        hud->put(ui, w, sent::Position{first});
        const std::uint64_t before = hud->messages_sent();
        hud->put(ui, w, sent::Position{then});
        return hud->messages_sent() - before;
    }

    UserInterface ui{glm::vec2(1280, 720)};
    std::optional<Hud> hud;
};

TEST_F(SentCache, APositionIsSentOnlyWhenItMovesByMoreThanAThousandthOfAPixel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        glm::vec2 first, then;
        std::uint64_t sent;
    };
    const Case cases[] = {
        {"the same place", {195, 937.2f}, {195, 937.2f}, 0},
        {"rounding apart, as alternate layout steps give it", {195, 937.199951f}, {195, 937.200012f}, 0},
        {"a hundredth of a pixel", {195, 937.2f}, {195, 937.21f}, 1},
        {"a pixel across", {195, 937.2f}, {196, 937.2f}, 1},
        {"no number", {nan, 10}, {nan, 10}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(sent_after(c.first, c.then), c.sent) << c.what;
}

TEST_F(SentCache, AWidgetInAReusedSlotIsSentItsValuesAfresh) {
    const WidgetHandle gone = ui.add(kelvane_ui::make_canvas());
    hud->put(ui, gone, sent::Position{{10, 20}});
    ui.remove(gone);
    const WidgetHandle next = ui.add(kelvane_ui::make_canvas());
    ASSERT_EQ(next.index, gone.index);
    ASSERT_NE(next.generation, gone.generation);
    const std::uint64_t before = hud->messages_sent();
    hud->put(ui, next, sent::Position{{10, 20}});
    EXPECT_EQ(hud->messages_sent() - before, 1u);
}

TEST_F(SentCache, ALinePlacedWhereItStandsSendsNothingAndOneThatMovesSendsEachOfItsWidgets) {
    hud->put_text(ui, "timer", {100, 50});
    const std::uint64_t before = hud->messages_sent();
    hud->put_text(ui, "timer", {100, 50});
    hud->put_text(ui, "timer", {100.0001f, 50});
    EXPECT_EQ(hud->messages_sent() - before, 0u);
    hud->put_text(ui, "timer", {101, 50});
    // The text, its picture layer and its eight outline copies.
    EXPECT_EQ(hud->messages_sent() - before, 10u);
}

TEST(CountCharacters, CountsWhatTheTextWidgetDecodes) {
    for (const std::string_view text : {std::string_view(""), std::string_view("Checkpoint 2/3"),
                                        std::string_view("Zo\xC3\xAB \xE2\x9C\x93 \xF0\x9F\x8F\x81"),
                                        std::string_view("\xE2\x82"
                                                         "A"),
                                        std::string_view("\xC0\xAF"), std::string_view("end\xF0\x9F\x8F"),
                                        std::string_view("\x80\x80x\xFF")})
        EXPECT_EQ(count_characters(text), kelvane_ui::decode_characters(text).size()) << text;
}

}  // namespace
}  // namespace client::hud
