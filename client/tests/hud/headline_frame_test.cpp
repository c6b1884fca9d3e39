// Headline banners on a real GL context (a private Xvfb with Mesa), against
// their golden pictures in client/tests/golden/:
//   hud_go_0.10s: "GO" 0.1 s after it was set, centred 200 pixels down a
//     1280 × 720 frame: its chequered flag wiped in most of the way from the
//     left (0.947 of it), the lime bar under it most of the way opaque and
//     a quarter of an art height short of its place on the left, the
//     lettering not yet seen (it fades in from 0.1 s on).
//   hud_world_record_1.10s: "WORLD RECORD" 1.1 s after it was set, settled
//     on its chequered flag and lime bar, its letters filled with the world
//     map (blue sea, green land, the upper half of each letter lit like a
//     ball in the sun) through the globe material; around it the fireworks
//     of the ten bursts begun so far, streaks of gold, lime, blue and pink
//     drawn through the spark material, brightest at their heads.
#include <gtest/gtest.h>

#include <optional>

#include "client/hud/hud.hpp"

#include "common/tests/support/own_text.hpp"
#include "client/testing/hud_frame.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::hud {
namespace {

constexpr glm::vec2 FRAME{1280, 720};
constexpr kelvane_ui::Color BACKGROUND{70, 90, 120, 255};

class HeadlineFrame : public kelvane_impl::renderer::testing::BuiltInGlTest {
protected:
    void SetUp() override {
        BuiltInGlTest::SetUp();
        if (!server) return;
        ui.emplace(FRAME);
        hud.emplace(Hud::with_fonts(*ui, load_fonts(VELARKIN_SOURCE_DIR),
                                    client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), 1.0f));
    }
    // The banner `age` seconds after its text was set, drawn.
    std::vector<std::uint8_t> banner_at(std::string_view name, std::string_view text, std::uint8_t tint,
                                        float age) {
        hud->set_banner(name, common::testing::own(text), tint, 10.0f);
        hud->set_banner(name, common::testing::own(text), tint, 10.0f + age);
        hud->place_banner(*ui, hud->banners.at(std::string(name)), -1.0f, 200.0f, FRAME);
        auto pixels = client::testing::draw_hud_frame(server, *resources, *ui, BACKGROUND);
        EXPECT_TRUE(pixels.has_value()) << pixels.error();
        return pixels ? std::move(*pixels) : std::vector<std::uint8_t>{};
    }

    std::optional<UserInterface> ui;
    std::optional<Hud> hud;
};

TEST_F(HeadlineFrame, GoATenthOfASecondInMatchesItsGoldenPicture) {
    if (!server) GTEST_SKIP();
    const std::vector<std::uint8_t> pixels = banner_at("countdown", "GO", 0, 0.1f);
    ASSERT_EQ(pixels.size(), std::size_t(FRAME.x * FRAME.y * 4));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "hud_go_0.10s", pixels,
                                                              1280, 720));
}

TEST_F(HeadlineFrame, AWorldRecordATurnIntoItsFireworksMatchesItsGoldenPicture) {
    if (!server) GTEST_SKIP();
    const std::vector<std::uint8_t> pixels = banner_at("award", "WORLD RECORD", 5, 1.1f);
    ASSERT_EQ(pixels.size(), std::size_t(FRAME.x * FRAME.y * 4));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "hud_world_record_1.10s",
                                                              pixels, 1280, 720));
}

}  // namespace
}  // namespace client::hud
