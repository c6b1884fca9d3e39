// The main menu's root page on a real GL context (a private Xvfb with Mesa),
// drawn by the HUD's own menu step and placement, each against its golden
// picture in client/tests/golden/:
//   menu_root_signed_out: the lime-striped logo at the top left over the dark
//     card with its lime frame, the heading "VELARKIN" in lime, the four
//     rows "Sign in with Google", "Settings", "Controls", "Quit" with the
//     first on the lime bar, the help of the selected row, and the grey
//     hint "Up/Down move, Enter select" at the bottom of the card.
//   menu_pause_gamepad: the pause page of a signed-in player on a gamepad:
//     the rows from "Resume" down, the notice of the lost connection in its
//     own colour, and the pad's hint "D-pad or stick move, A select, B or
//     Start resumes the race".
#include <gtest/gtest.h>

#include <array>

#include "client/hud/from_menu.hpp"
#include "client/hud/hud.hpp"
#include "client/hud/update.hpp"
#include "client/testing/hud_frame.hpp"
#include "client/tests/menu/env_fixture.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::menu {
namespace root_frame_test {

constexpr glm::vec2 SCREEN{1280, 720};
constexpr kelvane_ui::Color BACKDROP{70, 90, 120, 255};
constexpr kelvane_ui::Color LIME{156, 242, 58, 255};
constexpr std::string_view GOLDEN = "client/tests/golden";

using Pixel = std::array<std::uint8_t, 4>;
Pixel at(const std::vector<std::uint8_t>& pixels, int x, int y) {
    const std::size_t i = 4 * std::size_t((int(SCREEN.y) - 1 - y) * int(SCREEN.x) + x);
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

class RootFrame : public kelvane_impl::renderer::testing::BuiltInGlTest {
protected:
    void SetUp() override {
        BuiltInGlTest::SetUp();
        if (!server) return;
        fonts = hud::load_fonts(VELARKIN_SOURCE_DIR);
        ui.emplace(SCREEN);
        h.emplace(
            hud::Hud::with_fonts(*ui, fonts, client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), 1.0f));
    }

    // The page as the game shows it over a track (no curtain, so the
    // backdrop stays visible around the card).
    std::vector<std::uint8_t> draw(const MenuEnv& env, Menu menu) {
        const hud::MenuLook look = client::hud::menu_look(menu.look(env));
        client::hud::show_menu_page(*h, *ui, look, SCREEN, false, "Ana | version test");
        // As in the game, where each step places what the step before laid
        // out: twice, so that the card reads the text's final rectangle.
        for (int step = 0; step < 2; ++step) {
            ui->update(SCREEN, 0.0f);
            client::hud::place_lines(*h, *ui, SCREEN, client::hud::LogoMode::Menu);
        }
        auto pixels = client::testing::draw_hud_frame(server, *resources, *ui, BACKDROP);
        EXPECT_TRUE(pixels.has_value()) << pixels.error();
        return pixels ? std::move(*pixels) : std::vector<std::uint8_t>{};
    }

    hud::HudFonts fonts;
    std::optional<hud::UserInterface> ui;
    std::optional<hud::Hud> h;
};

TEST_F(RootFrame, SignedOutMatchesItsGoldenPicture) {
    if (!server) GTEST_SKIP();
    testing::EnvParts parts;
    const std::vector<std::uint8_t> pixels = draw(parts.env(), Menu{});
    ASSERT_EQ(pixels.size(), std::size_t(SCREEN.x * SCREEN.y * 4));
    EXPECT_TRUE(
        kelvane_impl::testing::matches_golden_picture(GOLDEN, "menu_root_signed_out", pixels, 1280, 720));
    // The card's lime frame 24 pixels out from the page's text, the backdrop
    // beyond it, and the status line's own place under the card.
    const hud::Rect text = h->bounds(*ui, "menu");
    const int middle = int(text.y + text.height / 2);
    EXPECT_EQ(at(pixels, int(text.x) - 23, middle), (Pixel{LIME.r, LIME.g, LIME.b, 255}));
    EXPECT_EQ(at(pixels, int(text.x) - 30, middle), (Pixel{BACKDROP.r, BACKDROP.g, BACKDROP.b, 255}));
    EXPECT_LT(text.y + text.height, h->bounds(*ui, "status").y);
}

TEST_F(RootFrame, PausedOnAGamepadMatchesItsGoldenPicture) {
    if (!server) GTEST_SKIP();
    testing::EnvParts parts;
    parts.account = neighbours::SignedIn{common::ShownText::cut("Ana")};
    MenuEnv env = parts.env();
    env.racing = env.gamepad = env.resume_restarts = true;
    const std::vector<std::uint8_t> pixels = draw(env, Menu{});
    ASSERT_EQ(pixels.size(), std::size_t(SCREEN.x * SCREEN.y * 4));
    EXPECT_TRUE(
        kelvane_impl::testing::matches_golden_picture(GOLDEN, "menu_pause_gamepad", pixels, 1280, 720));
}

}  // namespace root_frame_test
}  // namespace client::menu
