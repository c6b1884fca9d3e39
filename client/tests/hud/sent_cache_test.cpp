// The change cache in front of the UI: a value equal to the last one sent to
// a widget is not sent again; a position is the same place within a
// thousandth of a pixel, so float noise from measured sizes settles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "client/hud/hud.hpp"

namespace client::hud {
namespace {

class SentCache : public ::testing::Test {
protected:
    void SetUp() override {
        hud.emplace(Hud::with_fonts(ui, load_fonts(VELARKIN_SOURCE_DIR), 1.0f));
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

}  // namespace
}  // namespace client::hud
