// The finish menu after a watched replay on a real GL context (a private
// Xvfb with Mesa), drawn as the HUD's "finish" block, against
// client/tests/golden/finish_menu_replay.png:
//   the dark card with its lime frame in the middle of the screen, the lime
//   heading "END OF THE REPLAY", the row "Watch it again" selected on the
//   lime bar, "Back to" the cup's tier, the thumbs row "Rate this track"
//   with its two thumbs drawn over their cells (the voted thumb up lit),
//   the difficulty row with the track's tier between "<" and ">", and the
//   grey keyboard hint at the bottom; every line one width, so the card
//   is as wide as the longest hint.
#include <gtest/gtest.h>

#include <array>

#include "client/content/cups.hpp"
#include "client/hud/from_menu.hpp"
#include "client/hud/hud.hpp"
#include "client/menu/finish_menu/finish_menu.hpp"
#include "client/testing/hud_frame.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::menu::finish_menu {
namespace finish_menu_frame_test {

constexpr glm::vec2 SCREEN{1280, 720};
constexpr kelvane_ui::Color BACKDROP{70, 90, 120, 255};
constexpr std::string_view GOLDEN = "client/tests/golden";

using Pixel = std::array<std::uint8_t, 4>;
Pixel at(const std::vector<std::uint8_t>& pixels, int x, int y) {
    const std::size_t i = 4 * std::size_t((int(SCREEN.y) - 1 - y) * int(SCREEN.x) + x);
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

class FinishMenuFrame : public kelvane_impl::renderer::testing::BuiltInGlTest {
protected:
    void SetUp() override {
        BuiltInGlTest::SetUp();
        if (!server) return;
        fonts = hud::load_fonts(VELARKIN_SOURCE_DIR);
        ui.emplace(SCREEN);
        h.emplace(
            hud::Hud::with_fonts(*ui, fonts, client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), 1.0f));
    }

    hud::HudFonts fonts;
    std::optional<kelvane_ui::UserInterface> ui;
    std::optional<hud::Hud> h;
};

TEST_F(FinishMenuFrame, AReplaysMenuMatchesItsGoldenPicture) {
    if (!server) GTEST_SKIP();
    FinishMenu menu = FinishMenu::for_watch(content::campaign::cups_now()->at(0).tracks.front(),
                                            RatingState::VotedUp, 0.0f);
    const hud::MenuLook look = client::hud::menu_look(menu.look(false));
    // As the HUD update shows a finish page, and places it two steps running
    // so that the card reads the text's laid-out rectangle.
    h->set(*ui, "finish", look.text);
    h->set_look(*ui, "finish", look);
    h->set_finish_columns(look.text);
    std::optional<hud::Rect> card;
    for (int step = 0; step < 2; ++step) {
        ui->update(SCREEN, 0.0f);
        const std::array<hud::Placement, 1> placed{{{"finish", -1, -4}}};
        h->layout(*ui, SCREEN, placed);
        card = h->card_round(*ui, h->cards[1], "finish", std::nullopt, h->finish_columns, h->finish_columns);
        h->place_bar(*ui, "finish", card);
    }
    ui->update(SCREEN, 0.0f);
    EXPECT_TRUE(h->place_flags_of(*ui, "finish")) << "the thumbs are laid";
    auto pixels = client::testing::draw_hud_frame(server, *resources, *ui, BACKDROP);
    ASSERT_TRUE(pixels.has_value()) << pixels.error();
    ASSERT_EQ(pixels->size(), std::size_t(SCREEN.x * SCREEN.y * 4));
    EXPECT_TRUE(
        kelvane_impl::testing::matches_golden_picture(GOLDEN, "finish_menu_replay", *pixels, 1280, 720));

    // The card is centred and as wide as the one width of its lines.
    ASSERT_TRUE(card.has_value());
    EXPECT_NEAR(card->x + card->width / 2, 640.0f, 1.0f);
    EXPECT_EQ(h->finish_columns, *menu.width);
    EXPECT_EQ(at(*pixels, int(card->x) + 1, int(card->y + card->height / 2)), (Pixel{156, 242, 58, 255}));
    EXPECT_EQ(at(*pixels, int(card->x) - 4, int(card->y + card->height / 2)), (Pixel{70, 90, 120, 255}));
}

}  // namespace finish_menu_frame_test
}  // namespace client::menu::finish_menu
