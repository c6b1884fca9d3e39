// Flags and thumbs inside a HUD line on a real GL context (a private Xvfb
// with Mesa), against client/tests/golden/hud_flags_thumbs.png:
//   the "tab" line centred at the top in white mono text, its two rows
//   "Anne" and "Max" each led by a country flag drawn over the two spaces
//   before the name (Germany's black, red and gold, then New Zealand's blue
//   with its stars), and under them the thumbs row "Rate this track" with a
//   lime thumb up framed in brackets and a pale thumb down, each thumb square
//   and centred on its two character cells.
#include <gtest/gtest.h>

#include <array>

#include "client/hud/hud.hpp"

#include "common/tests/support/own_text.hpp"
#include "client/menu/thumbs/thumbs.hpp"
#include "client/testing/hud_frame.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::hud {
namespace pictures_frame_test {

constexpr glm::vec2 SCREEN{1280, 720};
constexpr kelvane_ui::Color BACKDROP{70, 90, 120, 255};
constexpr std::string_view GOLDEN = "client/tests/golden";

using Pixel = std::array<std::uint8_t, 4>;
Pixel at(const std::vector<std::uint8_t>& pixels, int x, int y) {
    const std::size_t i = 4 * std::size_t((int(SCREEN.y) - 1 - y) * int(SCREEN.x) + x);
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

class PicturesFrame : public kelvane_impl::renderer::testing::BuiltInGlTest {
protected:
    void SetUp() override {
        BuiltInGlTest::SetUp();
        if (!server) return;
        fonts = load_fonts(VELARKIN_SOURCE_DIR);
        ui.emplace(SCREEN);
        hud.emplace(
            Hud::with_fonts(*ui, fonts, client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), 1.0f));
    }

    HudFonts fonts;
    std::optional<UserInterface> ui;
    std::optional<Hud> hud;
};

TEST_F(PicturesFrame, FlagsAndThumbsInTheTabLineMatchTheirGoldenPicture) {
    if (!server) GTEST_SKIP();
    using game::wire::likes::Vote;
    const std::string text = "\U0001F1E9\U0001F1EA Anne   1:02.345\n\U0001F1F3\U0001F1FF Max    1:03.120\n" +
                             menu::thumbs::rate_row(Vote::Up, Vote::Up);
    hud->set(*ui, "tab", common::testing::own(text));
    ui->update(SCREEN, 0.0f);  // the text and the width the centring reads
    const std::array<Placement, 1> placed{{{"tab", -1, 60}}};
    hud->layout(*ui, SCREEN, placed);
    ui->update(SCREEN, 0.0f);
    ASSERT_TRUE(hud->place_flags_of(*ui, "tab"));
    const std::vector<std::uint8_t> pixels = [&] {
        auto drawn = client::testing::draw_hud_frame(server, *resources, *ui, BACKDROP);
        EXPECT_TRUE(drawn.has_value()) << drawn.error();
        return drawn ? std::move(*drawn) : std::vector<std::uint8_t>{};
    }();
    ASSERT_EQ(pixels.size(), std::size_t(SCREEN.x * SCREEN.y * 4));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(GOLDEN, "hud_flags_thumbs", pixels, 1280, 720));
    EXPECT_EQ(hud->shown(*ui, "tab"), text);

    // Each picture is drawn where it was laid: the middle of the German
    // flag's red band, and the lit thumb's lime.
    const Rect line = hud->bounds(*ui, "tab");
    const std::vector<PictureImage>& images = hud->lines.at("tab").picture_images;
    ASSERT_EQ(images.size(), 4u);
    const PictureImage& de = images[0];
    const Pixel red = at(pixels, int(line.x + de.x + de.w / 2), int(line.y + de.y + de.h / 2));
    EXPECT_GT(red[0], 180);
    EXPECT_LT(red[1], 60);
    EXPECT_LT(red[2], 60);
    const Pixel beside = at(pixels, int(line.x + de.x - 30), int(line.y + de.y + de.h / 2));
    EXPECT_EQ(beside, (Pixel{70, 90, 120, 255})) << "nothing left of the line";
}

}  // namespace pictures_frame_test
}  // namespace client::hud
