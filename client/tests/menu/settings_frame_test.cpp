// A settings page on a real GL context (a private Xvfb with Mesa), drawn
// by the HUD's own menu step and placement in a 1920 × 1080 window,
// against its golden picture in client/tests/golden/:
//   menu_picture_typing_colour: the car's paint page, "CAR: PAINT" in lime,
//     its nine rows with the first, "Body color", on the lime bar showing
//     the typed "#d0" followed by seven underscores, then "Back" after a
//     blank line; under them the typing hint "Type a color code for body
//     color, like d02880. Enter saves it, Escape cancels." and the grey key
//     hints.
#include <gtest/gtest.h>

#include "client/hud/from_menu.hpp"
#include "client/hud/hud.hpp"
#include "client/hud/update.hpp"
#include "client/menu/menu.hpp"
#include "client/testing/hud_frame.hpp"
#include "client/tests/menu/env_fixture.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::menu {
namespace settings_frame_test {

constexpr glm::vec2 SCREEN{1920, 1080};
constexpr kelvane_ui::Color BACKDROP{70, 90, 120, 255};
constexpr std::string_view GOLDEN = "client/tests/golden";

class SettingsFrame : public kelvane_impl::renderer::testing::BuiltInGlTest {
protected:
    void SetUp() override {
        BuiltInGlTest::SetUp();
        if (!server) return;
        fonts = hud::load_fonts(VELARKIN_SOURCE_DIR);
        ui.emplace(SCREEN);
        h.emplace(hud::Hud::with_fonts(*ui, fonts, client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR),
                                       hud::hud_scale(SCREEN, 1.0f)));
    }

    std::vector<std::uint8_t> draw(const MenuLook& menu_look) {
        const hud::MenuLook look = client::hud::menu_look(menu_look);
        client::hud::show_menu_page(*h, *ui, look, SCREEN, false, "Ana | version test");
        for (int step = 0; step < 2; ++step) {
            ui->update(SCREEN, 0.0f);
            client::hud::place_lines(*h, *ui, SCREEN, client::hud::LogoMode::Menu);
        }
        ui->update(SCREEN, 0.0f);
        auto pixels = client::testing::draw_hud_frame(server, *resources, *ui, BACKDROP);
        EXPECT_TRUE(pixels.has_value()) << pixels.error();
        return pixels ? std::move(*pixels) : std::vector<std::uint8_t>{};
    }

    hud::HudFonts fonts;
    std::optional<hud::UserInterface> ui;
    std::optional<hud::Hud> h;
};

TEST_F(SettingsFrame, TypingAColourCodeMatchesItsGoldenPicture) {
    if (!server) GTEST_SKIP();
    testing::EnvParts parts;
    parts.settings.body_color = settings::Color{{0x20, 0x60, 0xc0}};
    const MenuEnv env = parts.env();
    Menu menu;
    menu.screen = Screen::CarSection;
    menu.car_section = CarSection::Paint;
    ASSERT_EQ(menu.on_key(MenuKey::Enter, env), MenuAction(act::Nothing{}));
    ASSERT_EQ(menu.type_char(U'D'), MenuAction(act::Nothing{}));
    ASSERT_EQ(menu.type_char(U'0'), MenuAction(act::Nothing{}));
    const MenuLook look = menu.look(env);
    EXPECT_TRUE(look.text.contains("> Body color               #d0_______\n"));
    EXPECT_TRUE(look.text.contains("Type a color code for body color, like d02880."));

    const std::vector<std::uint8_t> pixels = draw(look);
    ASSERT_EQ(pixels.size(), std::size_t(SCREEN.x * SCREEN.y * 4));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture(GOLDEN, "menu_picture_typing_colour", pixels,
                                                              1920, 1080));
}

}  // namespace settings_frame_test
}  // namespace client::menu
