// The settings lists and their keys: the root's rows and its two-press
// reset, the groups' rows, typing a colour code or a number into a row, the
// decal edits and the car randomiser's question.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/menu/menu.hpp"
#include "client/tests/menu/env_fixture.hpp"

namespace client::menu {
namespace settings_rows_test {

using settings::Color;
using settings::DecalRow;
using settings::Pref;
using settings::PrefTag;
using testing::EnvParts;

std::vector<std::string> texts(const std::vector<SettingRow>& rows) {
    std::vector<std::string> out;
    for (const SettingRow& row : rows) out.push_back(row.text);
    return out;
}

std::size_t row_named(const std::vector<SettingRow>& rows, std::string_view start) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].text.starts_with(start)) return i;
    ADD_FAILURE() << "no row " << start;
    return 0;
}

Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Color{{r, g, b}};
}

TEST(SettingsRows, TheRootListsTheGroupsThenAccountResetAndBack) {
    EnvParts parts;
    const Menu menu;
    EXPECT_EQ(texts(menu.setting_items(parts.env().account)),
              (std::vector<std::string>{"Picture", "Sound", "Driving", "Car", "Multiplayer", "Retro TV",
                                        "Controls", "Reset all settings", "Back"}));
    const MenuEnv in = parts.signed_in("Ana");
    const auto rows = menu.setting_items(in.account);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[7].text, "Sign out of this computer");
    EXPECT_EQ(rows[7].item, SettingItem(item::SignOut{}));
}

TEST(SettingsRows, ResetAllSettingsWantsTwoEntersInARow) {
    const struct {
        const char* name;
        std::vector<MenuKey> keys;
        std::vector<std::string_view> answers;
    } cases[] = {
        {"Enter, Enter", {MenuKey::Enter, MenuKey::Enter}, {"Nothing", "ResetAll"}},
        {"Enter, Down, Up, Enter",
         {MenuKey::Enter, MenuKey::Down, MenuKey::Up, MenuKey::Enter},
         {"Nothing", "Nothing", "Nothing", "Nothing"}},
        {"Right, Right", {MenuKey::Right, MenuKey::Right}, {"Nothing", "Nothing"}},
    };
    for (const auto& c : cases) {
        EnvParts parts;
        const MenuEnv env = parts.env();
        Menu menu;
        menu.screen = Screen::Settings;
        menu.settings_cursor = 7;  // "Reset all settings" signed out
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(action_name(menu.on_key(c.keys[i], env)), c.answers[i]) << c.name << " key " << i;
    }
    EnvParts parts;
    Menu armed;
    armed.screen = Screen::Settings;
    armed.settings_cursor = 7;
    armed.on_key(MenuKey::Enter, parts.env());
    EXPECT_EQ(armed.setting_items(parts.env().account)[7].text,
              "Reset all settings   press again to confirm");
}

TEST(SettingsRows, TheRootOpensGroupsAndLeads) {
    EnvParts parts;
    const MenuEnv env = parts.signed_in("Ana");
    Menu menu;
    menu.screen = Screen::Settings;
    menu.settings_cursor = 6;  // Controls
    menu.group_cursor = 4;
    EXPECT_EQ(menu.on_key(MenuKey::Right, env), MenuAction(act::Nothing{}));
    EXPECT_EQ(menu.screen, Screen::Controls);
    EXPECT_EQ(menu.return_screen, Screen::Settings);
    EXPECT_EQ(menu.group_cursor, 0u);
    menu.screen = Screen::Settings;
    menu.settings_cursor = 7;
    EXPECT_EQ(menu.on_key(MenuKey::Enter, env), MenuAction(act::SignOut{}));
    EXPECT_EQ(menu.screen, Screen::Root);
    menu.screen = Screen::Settings;
    EXPECT_EQ(menu.on_key(MenuKey::Escape, env), MenuAction(act::ClearNotice{}));
    EXPECT_EQ(menu.screen, Screen::Root);
}

TEST(SettingsRows, GroupsHoldTheirRowsInOrder) {
    EnvParts parts;
    parts.settings.decals.resize(2);
    parts.settings.decals[1].shape = 16;
    parts.settings.decals[1].logo = 300;
    parts.settings.decals[1].projection = 3;
    const MenuEnv env = parts.env();
    Menu menu;
    const auto picture = menu.group_items(Screen::Picture, env);
    EXPECT_EQ(picture.size(), 18u) << "one card: no Graphics card row";
    for (const SettingRow& row : picture) EXPECT_FALSE(row.text.starts_with("Graphics card")) << row.text;
    EXPECT_TRUE(picture[0].text.starts_with("Graphics                 "));
    EXPECT_EQ(picture[1].text, "Pretty mode              on");

    settings::prefs::CardChoices two{{"auto", "0000:00:02.0", "0000:01:00.0"}, {}};
    MenuEnv cards = parts.env();
    cards.cards = &two;
    const auto with_cards = menu.group_items(Screen::Picture, cards);
    ASSERT_EQ(with_cards.size(), 19u);
    EXPECT_EQ(with_cards[16].item, SettingItem(item::Value{PrefTag::GraphicsCard}));

    const auto car = menu.group_items(Screen::Car, env);
    ASSERT_EQ(car.size(), 16u);
    EXPECT_EQ(car[6].text, "Rear lights and display");
    EXPECT_EQ(car[9].item, SettingItem(item::Open{Screen::CarSection, CarSection::Driver, 0}));
    EXPECT_EQ(car[13].text, "Decals                   2 of 200");
    EXPECT_EQ(car[14].item, SettingItem(item::RandomizeCar{}));

    const auto decals = menu.group_items(Screen::Decals, env);
    EXPECT_EQ(texts(decals), (std::vector<std::string>{"Decal 1                  name, sides",
                                                       "Decal 2                  unknown logo, top",
                                                       "Add a decal", "Back"}));
    const auto driving = menu.group_items(Screen::Driving, env);
    EXPECT_EQ(driving[2].text, "Racing wheel             setup, steering range and pedals");
    EXPECT_EQ(driving.size(), 7u);

    parts.settings.decals[0].shape = 2;  // a number: its race number follows the shape
    menu.decal = 0;
    const auto decal = menu.group_items(Screen::Decal, parts.env());
    ASSERT_EQ(decal.size(), 15u + 4u + 1u);
    EXPECT_EQ(decal[0].item, SettingItem(item::Value{Pref::car_decal(0, DecalRow::Shape)}));
    EXPECT_EQ(decal[1].item, SettingItem(item::Value{PrefTag::CarRaceNumber}));
    EXPECT_EQ(decal[2].item, SettingItem(item::Value{Pref::car_decal(0, DecalRow::Font)}));
    EXPECT_EQ(decal[15].text, "Copy this decal");
}

TEST(SettingsRows, AFullDecalListOffersNoAddAndNoCopy) {
    EnvParts parts;
    parts.settings.decals.resize(200);
    Menu menu;
    const auto decals = menu.group_items(Screen::Decals, parts.env());
    EXPECT_EQ(decals.size(), 201u);
    EXPECT_EQ(decals[199].text.substr(0, 9), "Decal 200");
    for (const std::uint16_t i : {0, 199}) {
        menu.decal = i;
        for (const SettingRow& row : menu.group_items(Screen::Decal, parts.env()))
            EXPECT_NE(row.text, "Copy this decal") << "decal " << i;
    }
    EXPECT_EQ(menu.take_decal_edit({neighbours::DecalEdit::Kind::Add, 0}, 200), MenuAction(act::Nothing{}));
}

TEST(SettingsRows, TheValueTextsTheMenuOwns) {
    EnvParts parts;
    MenuEnv env = parts.env();
    env.pretty_mode = false;  // held off over the stored "on"
    env.camera_shake = false;
    EXPECT_EQ(Menu::pref_value(env, PrefTag::PrettyMode), "off");
    EXPECT_EQ(Menu::pref_value(env, PrefTag::CameraShake), "off");
    EXPECT_EQ(Menu::pref_value(env, PrefTag::Flag), "auto");
    env.own_flag = "FR";
    EXPECT_EQ(Menu::pref_value(env, PrefTag::Flag), "auto (France)");
    env.own_flag = "QQ";
    EXPECT_EQ(Menu::pref_value(env, PrefTag::Flag), "auto (unknown)");
    parts.settings.flag = "none";
    EXPECT_EQ(Menu::pref_value(env, PrefTag::Flag),
              settings::prefs::pref_value(parts.settings, PrefTag::Flag));
}

// Enter on a row, then the characters typed, each with its answer.
struct Typing {
    const char* name;
    Pref pref;
    std::u32string typed;
    std::vector<MenuAction> answers;
};

// Enter on the preference's row: a decal's on its page, the others on the
// paint page.
MenuAction enter_on(Menu& menu, Pref pref, const MenuEnv& env) {
    menu.screen = pref.tag == PrefTag::CarDecal ? Screen::Decal : Screen::CarSection;
    menu.car_section = CarSection::Paint;
    menu.decal = pref.decal_index;
    const auto rows = menu.group_items(menu.screen, env);
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].item == SettingItem(item::Value{pref})) menu.group_cursor = i;
    return menu.on_key(MenuKey::Enter, env);
}

TEST(SettingsTyping, ColoursAndNumbersFollowTheText) {
    const Pref body = PrefTag::CarBodyColor;
    const Pref size = Pref::car_decal(0, DecalRow::Size);  // percent with one decimal
    const Pref angle = PrefTag::CarPaintAngle;
    const Typing cases[] = {
        {"short colour",
         body,
         U"D28",
         {act::Nothing{}, act::Nothing{}, act::SetColour{body, rgb(0xdd, 0x22, 0x88)}}},
        {"long colour",
         body,
         U"d02880x7",
         {act::Nothing{}, act::Nothing{}, act::SetColour{body, rgb(0xdd, 0x00, 0x22)}, act::Nothing{},
          act::Nothing{}, act::SetColour{body, rgb(0xd0, 0x28, 0x80)}, act::Nothing{}, act::Nothing{}}},
        {"not hex", body, U"g", {act::Nothing{}}},
        {"negative whole",
         angle,
         U"-12",
         {act::Nothing{}, act::SetNumber{angle, -1}, act::SetNumber{angle, -12}}},
        {"minus later", angle, U"1-", {act::SetNumber{angle, 1}, act::Nothing{}}},
        {"no point in a whole number", angle, U"1.", {act::SetNumber{angle, 1}, act::Nothing{}}},
        {"tenths",
         size,
         U"1.5.7",
         {act::SetNumber{size, 10}, act::Nothing{}, act::SetNumber{size, 15}, act::Nothing{},
          act::Nothing{}}},
        {"six characters at most",
         angle,
         U"1234567",
         {act::SetNumber{angle, 1}, act::SetNumber{angle, 12}, act::SetNumber{angle, 123},
          act::SetNumber{angle, 1234}, act::SetNumber{angle, 12345}, act::SetNumber{angle, 123456},
          act::Nothing{}}},
    };
    for (const auto& c : cases) {
        EnvParts parts;
        parts.settings.decals.resize(1);
        parts.settings.body_color = rgb(1, 2, 3);
        Menu menu;
        const MenuAction started = enter_on(menu, c.pref, parts.env());
        ASSERT_EQ(started, MenuAction(act::Nothing{})) << c.name;
        ASSERT_TRUE(menu.typing) << c.name;
        ASSERT_EQ(c.typed.size(), c.answers.size()) << c.name;
        for (std::size_t i = 0; i < c.typed.size(); ++i)
            EXPECT_EQ(menu.type_char(c.typed[i]), c.answers[i]) << c.name << " character " << i;
    }
}

TEST(SettingsTyping, EnterKeepsEscapeRestoresAndTheCursorStays) {
    EnvParts parts;
    parts.settings.pattern_scale_percent = 140;
    const MenuEnv env = parts.env();
    Menu menu;
    menu.screen = Screen::CarSection;
    menu.car_section = CarSection::Pattern;
    menu.group_cursor = 2;  // Pattern size
    EXPECT_EQ(menu.on_key(MenuKey::Enter, env), MenuAction(act::Nothing{}));
    ASSERT_TRUE(menu.typing);
    EXPECT_EQ(menu.type_char(U'9'), MenuAction(act::SetNumber{PrefTag::CarPatternScale, 9}));
    for (const MenuKey key : {MenuKey::Up, MenuKey::Down, MenuKey::Left, MenuKey::Right, MenuKey::Backspace})
        EXPECT_EQ(menu.on_key(key, env), MenuAction(act::Nothing{})) << key_name(key);
    EXPECT_EQ(menu.group_cursor, 2u);
    EXPECT_EQ(*menu.typing, "9");
    EXPECT_EQ(menu.type_backspace(), MenuAction(act::Nothing{}));
    EXPECT_EQ(*menu.typing, "");
    EXPECT_EQ(menu.on_key(MenuKey::Escape, env), MenuAction(act::SetNumber{PrefTag::CarPatternScale, 140}));
    EXPECT_FALSE(menu.typing);
    EXPECT_EQ(menu.screen, Screen::CarSection) << "Escape ends the typing, not the page";

    menu.group_cursor = 1;  // Pattern color
    EXPECT_EQ(menu.on_key(MenuKey::Enter, env), MenuAction(act::Nothing{}));
    EXPECT_EQ(menu.on_key(MenuKey::Escape, env),
              MenuAction(act::SetColour{PrefTag::CarPatternColor, Color{}}));
    menu.group_cursor = 0;  // Pattern: a list, stepped by Enter
    EXPECT_EQ(menu.on_key(MenuKey::Enter, env), MenuAction(act::StepPref{PrefTag::CarPattern, 1, true}));
    EXPECT_EQ(menu.on_key(MenuKey::Left, env), MenuAction(act::StepPref{PrefTag::CarPattern, -1, false}));
    EXPECT_EQ(menu.type_char(U'1'), MenuAction(act::Nothing{})) << "not typing";
}

TEST(SettingsDecals, EditsMoveToWhereTheDecalWillBe) {
    using Kind = neighbours::DecalEdit::Kind;
    const struct {
        const char* name;
        neighbours::DecalEdit edit;
        std::size_t decals;
        MenuAction answer;
        Screen screen;
        std::uint16_t decal;
        std::size_t cursor;
    } cases[] = {
        {"add", {Kind::Add, 0}, 3, act::EditDecal{{Kind::Add, 0}}, Screen::Decal, 3, 0},
        {"copy", {Kind::Copy, 1}, 3, act::EditDecal{{Kind::Copy, 1}}, Screen::Decal, 2, 5},
        {"delete the only", {Kind::Delete, 0}, 1, act::EditDecal{{Kind::Delete, 0}}, Screen::Decals, 1, 0},
        {"delete the last", {Kind::Delete, 2}, 3, act::EditDecal{{Kind::Delete, 2}}, Screen::Decals, 1, 1},
        {"earlier", {Kind::Earlier, 1}, 3, act::EditDecal{{Kind::Earlier, 1}}, Screen::Decal, 0, 5},
        {"earlier the first", {Kind::Earlier, 0}, 3, act::Nothing{}, Screen::Decal, 1, 5},
        {"later", {Kind::Later, 1}, 3, act::EditDecal{{Kind::Later, 1}}, Screen::Decal, 2, 5},
        {"later the last", {Kind::Later, 2}, 3, act::Nothing{}, Screen::Decal, 1, 5},
    };
    for (const auto& c : cases) {
        Menu menu;
        menu.screen = Screen::Decal;
        menu.decal = 1;
        menu.group_cursor = 5;
        EXPECT_EQ(menu.take_decal_edit(c.edit, c.decals), c.answer) << c.name;
        EXPECT_EQ(menu.screen, c.screen) << c.name;
        if (c.screen == Screen::Decal) {
            EXPECT_EQ(menu.decal, c.decal) << c.name;
        }
        EXPECT_EQ(menu.group_cursor, c.cursor) << c.name;
    }
}

TEST(SettingsDecals, EscapeFromADecalReturnsToItsRow) {
    EnvParts parts;
    parts.settings.decals.resize(5);
    const MenuEnv env = parts.env();
    Menu menu;
    menu.screen = Screen::Decals;
    menu.group_cursor = 3;
    menu.on_key(MenuKey::Enter, env);
    EXPECT_EQ(menu.screen, Screen::Decal);
    EXPECT_EQ(menu.decal, 3u);
    menu.group_cursor = 7;
    menu.on_key(MenuKey::Escape, env);
    EXPECT_EQ(menu.screen, Screen::Decals);
    EXPECT_EQ(menu.group_cursor, 3u);
    menu.screen = Screen::Decal;
    menu.group_cursor = menu.group_items(Screen::Decal, env).size() - 2;  // "Delete this decal"
    menu.decal = 0;
    EXPECT_EQ(menu.on_key(MenuKey::Enter, env),
              MenuAction(act::EditDecal{{neighbours::DecalEdit::Kind::Delete, 0}}));
}

TEST(SettingsRandomize, TheFirstEnterAsksUntilConfirmed) {
    const struct {
        const char* name;
        std::vector<MenuKey> keys;
        std::vector<std::string_view> answers;
    } cases[] = {
        {"Enter, Enter", {MenuKey::Enter, MenuKey::Enter}, {"AskRandomizeCar", "RandomizeCar"}},
        {"Enter, Left, Enter",
         {MenuKey::Enter, MenuKey::Left, MenuKey::Enter},
         {"AskRandomizeCar", "Nothing", "AskRandomizeCar"}},
        {"confirmed stays",
         {MenuKey::Enter, MenuKey::Enter, MenuKey::Up, MenuKey::Down, MenuKey::Enter},
         {"AskRandomizeCar", "RandomizeCar", "Nothing", "Nothing", "RandomizeCar"}},
    };
    for (const auto& c : cases) {
        EnvParts parts;
        const MenuEnv env = parts.env();
        Menu menu;
        menu.screen = Screen::Car;
        menu.group_cursor = 14;  // "Randomize car"
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(action_name(menu.on_key(c.keys[i], env)), c.answers[i]) << c.name << " key " << i;
    }
}

TEST(SettingsGroups, OpeningAndGoingBackKeepTheGroupCursors) {
    EnvParts parts;
    const MenuEnv env = parts.env();
    Menu menu;
    menu.screen = Screen::Driving;
    menu.return_screen = Screen::Settings;
    menu.group_cursor = 2;
    menu.on_key(MenuKey::Right, env);
    EXPECT_EQ(menu.screen, Screen::Wheel);
    menu.on_key(MenuKey::Enter, env);  // "Set up your wheel"
    EXPECT_EQ(menu.screen, Screen::WheelSetup);
    EXPECT_EQ(menu.wheel_step, 0u);
    ASSERT_TRUE(menu.capture);
    EXPECT_EQ(*menu.capture, (std::pair{settings::Action::SteerRight, std::uint8_t{3}}));
    menu.on_key(MenuKey::Escape, env);
    EXPECT_EQ(menu.screen, Screen::Wheel);
    menu.on_key(MenuKey::Escape, env);
    EXPECT_EQ(menu.screen, Screen::Driving);
    EXPECT_EQ(menu.group_cursor, 2u);
    menu.on_key(MenuKey::Left, env);
    EXPECT_EQ(menu.screen, Screen::Driving) << "Left opens nothing";
    menu.on_key(MenuKey::Escape, env);
    EXPECT_EQ(menu.screen, Screen::Settings);
}

}  // namespace settings_rows_test
}  // namespace client::menu
