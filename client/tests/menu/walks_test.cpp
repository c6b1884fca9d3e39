#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/content/cups.hpp"
#include "client/menu/menu.hpp"
#include "client/tests/menu/env_fixture.hpp"
#include "common/tests/support/panic_text.hpp"

namespace client::menu {
namespace walks_test {

using testing::EnvParts;
using Keys = std::vector<MenuKey>;

// Plays the keys on the menu, all but the walk's final Enter.
void play(Menu& menu, const Keys& keys, const MenuEnv& env) {
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) (void)menu.on_key(keys[i], env);
}

TEST(MenuWalks, CampaignWalkEndsOnTheTracksPage) {
    EnvParts parts;
    const MenuEnv env = parts.signed_in("Ana");
    const std::uint32_t track = 40;
    const auto [cup, place] = content::campaign::cup_of(track);
    Menu menu;  // on the root, cursor on "Campaign", campaign never opened
    const Keys keys = menu.keys_to_campaign(track, env);
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(keys.front(), MenuKey::Enter);
    EXPECT_EQ(keys.back(), MenuKey::Enter);
    EXPECT_EQ(menu.screen, Screen::Root);  // the live menu is untouched
    EXPECT_FALSE(menu.campaign_opened);
    // Enter, Downs to the cup from where first opening puts the cursor (the
    // first cup: nothing is medalled), Enter, Downs to the track, Enter, Enter.
    EXPECT_EQ(keys.size(), 4 + cup + place);
    play(menu, keys, env);
    EXPECT_EQ(menu.screen, Screen::Track);
    EXPECT_EQ(menu.selected_campaign(), track);
    EXPECT_EQ(menu.on_key(keys.back(), env), MenuAction(act::Drive{track}));
}

TEST(MenuWalks, WalksEscapeToTheRootFirst) {
    EnvParts parts;
    const MenuEnv env = parts.signed_in("Ana");
    const struct {
        Screen screen;
        std::size_t escapes;
    } cases[] = {{Screen::Root, 0}, {Screen::Picture, 2}, {Screen::Keyboard, 3}, {Screen::Settings, 1}};
    for (const auto& c : cases) {
        Menu menu;
        menu.screen = c.screen;
        menu.return_screen = Screen::Settings;
        for (const Keys& keys : {menu.keys_to_campaign(0, env), menu.keys_to_root_row("Quit", env)}) {
            std::size_t escapes = 0;
            while (escapes < keys.size() && keys[escapes] == MenuKey::Escape) ++escapes;
            EXPECT_EQ(escapes, c.escapes) << screen_name(c.screen);
        }
    }
}

TEST(MenuWalks, RootRowWalkWrapsWithDown) {
    EnvParts parts;
    parts.account = neighbours::WaitingForBrowser{common::ShownText::cut("https://velarkin.net/s/1")};
    const MenuEnv env = parts.env();
    ASSERT_EQ(Menu::root_items(env).size(), 6u);
    Menu menu;
    menu.root_cursor = 4;
    EXPECT_EQ(menu.keys_to_root_row("Open the sign-in page again", env),
              (Keys{MenuKey::Down, MenuKey::Down, MenuKey::Down, MenuKey::Enter}));
    menu.root_cursor = 9;  // past the end: the first row
    EXPECT_EQ(menu.keys_to_root_row("Copy the sign-in link", env), (Keys{MenuKey::Enter}));
    play(menu, menu.keys_to_root_row("Quit", env), env);
    EXPECT_EQ(menu.on_key(MenuKey::Enter, env), MenuAction(act::Quit{}));
}

TEST(MenuWalks, AMissingRowStopsWithTheRowsThereAre) {
    EnvParts parts;
    const MenuEnv env = parts.env();
    const Menu menu;
    EXPECT_EQ(common::testing::panic_text([&] { (void)menu.keys_to_root_row("Time attack", env); }),
              "the root has no row \"Time attack\", only [\"Sign in with Google\", \"Settings\", "
              "\"Controls\", \"Quit\"]");
    EXPECT_EQ(common::testing::panic_text([&] { (void)menu.keys_to_campaign(0, env); }),
              "the root has a Play row");
}

}  // namespace walks_test
}  // namespace client::menu
