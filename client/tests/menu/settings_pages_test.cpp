// The settings pages: the root's descriptions in one column, a long group in
// its list window, the row being typed into, the help area and the typing
// hints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/menu/settings_pages.hpp"
#include "client/menu/text.hpp"
#include "client/tests/menu/env_fixture.hpp"

namespace client::menu {
namespace settings_pages_test {

using settings::Pref;
using settings::PrefTag;
using testing::EnvParts;
using testing::lines_of;

TEST(SettingsPage, DescriptionsStartInOneColumnThreeAfterTheLongestLabel) {
    EnvParts parts;
    const MenuEnv env = parts.signed_in("Ana");
    Menu menu;
    menu.screen = Screen::Settings;
    const auto lines = lines_of(menu.render(env));
    const std::vector<std::string> expected = {
        "SETTINGS",
        "Your settings are saved to your account and follow you to any computer.",
        "Window size, fullscreen, vsync and frame cap are saved on this computer only.",
        "",
        "> Picture                     graphics, camera, ghosts and window",
        "  Sound                       volumes, music and the announcer",
        "  Driving                     controllers, clutch and handbrake",
        "  Car                         paint, parts and decals",
        "  Multiplayer                 your flag and the chat",
        "  Retro TV                    an old TV look over the whole screen",
        "  Controls                    keys, gamepad and wheel buttons",
        "",
        "  Sign out of this computer",
        "  Reset all settings",
        "",
        "  Back",
        "",
        "Up/Down move, Enter open, Escape back",
    };
    EXPECT_EQ(lines, expected);
    // "Sign out of this computer" is the longest label: 25 + 3.
    EXPECT_EQ(expected[4].find("graphics") - 2, 28u);
    menu.settings_cursor = 40;
    EXPECT_FALSE(menu.look(env).selected_line) << "a cursor past the end selects nothing";
}

TEST(GroupPage, ALongGroupShowsTwentyRowsWithItsNotes) {
    EnvParts parts;
    parts.settings.decals.resize(23);  // 23 decals, "Add a decal" and "Back"
    Menu menu;
    menu.screen = Screen::Decals;
    const Page page = menu.page(parts.env());
    const auto lines = lines_of(page.text);
    EXPECT_EQ(lines[0], "CAR: DECALS");
    EXPECT_EQ(lines[2], "") << "the empty note above";
    EXPECT_EQ(page.rows.size(), 20u);
    EXPECT_TRUE(lines[3].starts_with("> Decal 1 "));
    EXPECT_EQ(lines[23], "  \u25bc 5 more settings below");

    menu.group_cursor = 24;  // "Back", the first shown row of no window here
    const Page end = menu.page(parts.env());
    EXPECT_EQ(end.first_item, 5u);
    const auto end_lines = lines_of(end.text);
    EXPECT_EQ(end_lines[2], "  \u25b2 5 more settings above");
    EXPECT_EQ(end_lines[end.rows.back()], "> Back");
    EXPECT_EQ(end_lines[end.rows.back() - 1], "") << "a blank line before Back";
}

TEST(GroupPage, TheRowBeingTypedIntoShowsTheText) {
    EnvParts parts;
    const struct {
        const char* name;
        Typed typed;
        std::string text;
        std::string row;
    } cases[] = {
        {"a number with a unit", settings::prefs::TypedNumber{"km/h", 40, false}, "12",
         pad_right("Body gradient angle", 24) + " 12_ km/h"},
        {"a number without", settings::prefs::TypedNumber{"", 7, false}, "12",
         pad_right("Body gradient angle", 24) + " 12_"},
        {"a colour", settings::Color{}, "d0", pad_right("Body gradient angle", 24) + " #d0_______"},
        {"a longer colour", settings::Color{}, "d0288",
         pad_right("Body gradient angle", 24) + " #d0288_______"},
    };
    for (const auto& c : cases) {
        Menu menu;
        menu.screen = Screen::CarSection;
        menu.group_cursor = 4;
        menu.typing = c.text;
        menu.typing_pref = PrefTag::CarPaintAngle;
        menu.typing_number = c.typed;
        const Page page = menu.page(parts.env());
        EXPECT_EQ(lines_of(page.text).at(page.rows.at(4)), "> " + c.row) << c.name;
    }
}

TEST(GroupPage, TheHelpAreaIsAsTallAsTheTallestHelp) {
    EnvParts parts;
    Menu menu;
    menu.screen = Screen::Picture;
    const std::size_t lines_on_graphics = lines_of(menu.render(parts.env())).size();
    menu.group_cursor = 17;  // "Back": no help
    const auto back = lines_of(menu.render(parts.env()));
    EXPECT_EQ(back.size(), lines_on_graphics);
    const Page page = menu.page(parts.env());
    std::size_t notes = 0;
    for (const auto& [line, style] : page.marks) notes += style == LineStyle::Note ? 1 : 0;
    std::size_t tallest = 0;
    for (const SettingRow& row : menu.group_items(Screen::Picture, parts.env()))
        if (const auto* value = std::get_if<item::Value>(&row.item))
            tallest = std::max(tallest, wrap(Pref::help(value->pref), 64).size());
    EXPECT_EQ(notes, tallest);
}

TEST(GroupPage, TypingHintsNameThePreferenceInLowerCase) {
    const struct {
        Pref pref;
        Typed typed;
        std::string hint;
    } cases[] = {
        {PrefTag::CarBodyColor, settings::Color{},
         "Type a color code for body color, like d02880. Enter saves it, Escape cancels."},
        {Pref::car_decal(0, settings::DecalRow::Size), settings::prefs::TypedNumber{"percent", 125, true},
         "Type the size in percent, like -19.1. Enter saves it, Escape cancels."},
        {PrefTag::CarPaintAngle, settings::prefs::TypedNumber{"degrees", 45, false},
         "Type the body gradient angle in degrees, like 45. Enter saves it, Escape cancels."},
        {PrefTag::CarRaceNumber, settings::prefs::TypedNumber{"", 7, false},
         "Type the race number, like 7. Enter saves it, Escape cancels."},
    };
    for (const auto& c : cases) {
        Menu menu;
        menu.typing.emplace();
        menu.typing_pref = c.pref;
        menu.typing_number = c.typed;
        EXPECT_EQ(typing_hint(menu), c.hint);
    }
}

TEST(GroupPage, TitlesAndTheWheelPage) {
    EnvParts parts;
    Menu menu;
    menu.screen = Screen::CarSection;
    menu.car_section = CarSection::Driver;
    EXPECT_EQ(lines_of(menu.render(parts.env()))[0], "CAR: HELMET");
    menu.screen = Screen::Decal;
    menu.decal = 2;
    EXPECT_EQ(lines_of(menu.render(parts.env()))[0], "CAR: DECAL 3");
    menu.screen = Screen::Wheel;
    MenuEnv env = parts.env();
    env.gamepad = true;
    const std::string wheel = menu.render(env);
    EXPECT_TRUE(wheel.starts_with("DRIVING: RACING WHEEL\n\n> Set up your wheel\n"));
    EXPECT_TRUE(wheel.contains(
        "\nBinds your wheel, pedals and paddles one at a time. Turn or\npress each one when asked.\n"));
    EXPECT_TRUE(wheel.contains("\nWHAT THE GAME READS\nNo wheel is set up"));
    EXPECT_TRUE(wheel.ends_with("\nUp/Down move, Left/Right change, B back"));
}

}  // namespace settings_pages_test
}  // namespace client::menu
