// The controls screen and the wheel setup: the columns of bindings, the
// capture of a slot, clearing and resetting, the ten wheel steps and the
// live wheel reading.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/menu/menu.hpp"
#include "client/menu/settings_pages.hpp"
#include "client/menu/text.hpp"
#include "client/tests/menu/env_fixture.hpp"

namespace client::menu {
namespace controls_test {

using settings::Action;
using testing::EnvParts;
using testing::lines_of;

TEST(ControlsRows, ColumnsFitTheirWidestCellAndPrompt) {
    EnvParts parts;
    parts.settings.pad_binds.clear();
    parts.settings.wheel_binds.clear();
    const auto widths = Menu::control_widths(parts.settings);
    EXPECT_EQ(widths[2], 17u) << "the 15-character prompt plus 2";
    EXPECT_EQ(widths[3], 17u);
    EXPECT_EQ(Menu::bound_actions().size(), 33u);
    EXPECT_EQ(action_label_width(), 18u);

    Menu menu;
    menu.controls_column = 1;
    const auto rows = menu.control_items(parts.settings);
    ASSERT_EQ(rows.size(), 35u);
    const std::string& throttle = rows[0].text;
    EXPECT_TRUE(throttle.starts_with("Throttle           ")) << throttle;
    EXPECT_NE(throttle.find("[" + parts.settings.slot_label(Action::Throttle, 1) + "]"), std::string::npos)
        << throttle;
    EXPECT_TRUE(throttle.ends_with(" -")) << "an unbound wheel reads -: " << throttle;
    EXPECT_EQ(rows[33].text, "Reset all keys and buttons");
    EXPECT_EQ(rows[34].item, SettingItem(item::Back{}));
}

TEST(ControlsKeys, MovingCapturingAndClearing) {
    EnvParts parts;
    const MenuEnv env = parts.env();
    Menu menu;
    menu.screen = Screen::Controls;
    menu.controls_column = 3;
    EXPECT_EQ(menu.on_key(MenuKey::Right, env), MenuAction(act::Nothing{}));
    EXPECT_EQ(menu.controls_column, 3u) << "no wrap to the right";
    menu.controls_column = 0;
    menu.on_key(MenuKey::Left, env);
    EXPECT_EQ(menu.controls_column, 0u);

    menu.group_cursor = 29;  // Back to the menu
    EXPECT_EQ(menu.control_items(parts.settings)[29].item, SettingItem(item::Bind{Action::Menu}));
    for (const std::size_t column : {2u, 3u}) {
        menu.controls_column = column;
        EXPECT_EQ(menu.on_key(MenuKey::Enter, env), MenuAction(act::Nothing{}));
        EXPECT_FALSE(menu.capture) << "column " << column;
    }
    menu.controls_column = 0;
    menu.on_key(MenuKey::Enter, env);
    ASSERT_TRUE(menu.capture);
    EXPECT_NE(menu.control_items(parts.settings)[29].text.find("[press a key]"), std::string::npos);
    EXPECT_EQ(menu.bind_key("KeyP"), MenuAction(act::BindKey{"KeyP", 0, Action::Menu}));
    EXPECT_FALSE(menu.capture);

    menu.group_cursor = 1;
    menu.controls_column = 2;
    EXPECT_EQ(menu.on_key(MenuKey::Backspace, env), MenuAction(act::ClearBinding{2, Action::Brake}));
    menu.on_key(MenuKey::Enter, env);
    ASSERT_TRUE(menu.capture);
    EXPECT_EQ(menu.bind_key("KeyX"), MenuAction(act::Nothing{})) << "a key does not bind the gamepad column";
    EXPECT_TRUE(menu.capture);
    EXPECT_EQ(menu.on_key(MenuKey::Down, env), MenuAction(act::Nothing{}));
    EXPECT_EQ(menu.group_cursor, 1u) << "keys wait while capturing";
    menu.on_key(MenuKey::Escape, env);
    EXPECT_FALSE(menu.capture);
    EXPECT_EQ(menu.screen, Screen::Controls);
    EXPECT_EQ(menu.bind_key("KeyX"), MenuAction(act::Nothing{})) << "no capture";
}

TEST(ControlsKeys, ResetWantsTwoEntersInARow) {
    const struct {
        const char* name;
        std::vector<MenuKey> keys;
        std::vector<std::string_view> answers;
    } cases[] = {
        {"Enter, Enter", {MenuKey::Enter, MenuKey::Enter}, {"Nothing", "ResetBinds"}},
        {"Enter, Down, Up, Enter",
         {MenuKey::Enter, MenuKey::Down, MenuKey::Up, MenuKey::Enter},
         {"Nothing", "Nothing", "Nothing", "Nothing"}},
    };
    for (const auto& c : cases) {
        EnvParts parts;
        Menu menu;
        menu.screen = Screen::Controls;
        menu.group_cursor = 33;
        for (std::size_t i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(action_name(menu.on_key(c.keys[i], parts.env())), c.answers[i])
                << c.name << " key " << i;
    }
}

TEST(WheelSetup, BackspaceSkipsTenStepsThenEnterReturns) {
    EnvParts parts;
    const MenuEnv env = parts.env();
    Menu menu;
    menu.screen = Screen::Wheel;
    menu.on_key(MenuKey::Enter, env);
    ASSERT_EQ(menu.screen, Screen::WheelSetup);
    for (std::size_t step = 1; step <= 10; ++step) {
        EXPECT_EQ(menu.on_key(MenuKey::Backspace, env), MenuAction(act::Nothing{}));
        EXPECT_EQ(menu.wheel_step, step);
        if (step < 10) {
            ASSERT_TRUE(menu.capture);
            EXPECT_EQ(menu.capture->first, wheel_steps()[step].action);
            EXPECT_EQ(menu.capture->second, 3u);
        }
    }
    EXPECT_FALSE(menu.capture);
    menu.on_key(MenuKey::Backspace, env);
    EXPECT_EQ(menu.wheel_step, 10u) << "an eleventh Backspace does nothing";
    menu.group_cursor = 3;
    menu.on_key(MenuKey::Enter, env);
    EXPECT_EQ(menu.screen, Screen::Wheel);
    EXPECT_EQ(menu.group_cursor, 0u);
}

TEST(WheelReadout, BarsAndPercentages) {
    const struct {
        const char* name;
        WheelNow wheel;
        std::vector<std::string> lines;
    } cases[] = {
        {"half right",
         {0.5F, 1.0F, 0.0F, 0.25F},
         {"Steering   [...............|########.......]   50%",
          "Throttle   [###############################]  100%",
          "Brake      [...............................]    0%",
          "Clutch     [########.......................]   25%"}},
        {"past full left", {-1.2F, 0.0F, 0.0F, 0.0F}, {"Steering   [###############|...............] -120%"}},
    };
    for (const auto& c : cases) {
        EnvParts parts;
        MenuEnv env = parts.env();
        env.wheel = c.wheel;
        Page page;
        wheel_readout(page, env);
        const auto lines = lines_of(page.text);
        EXPECT_EQ(lines[0], "WHAT THE GAME READS") << c.name;
        for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(lines.at(i + 1), c.lines[i]) << c.name;
    }
    EnvParts parts;
    Page none;
    wheel_readout(none, parts.env());
    EXPECT_EQ(none.text,
              "WHAT THE GAME READS\nNo wheel is set up and connected. Plug it in, then set it up.\n");
}

TEST(ControlsPages, TheStatusLineFollowsTheCapture) {
    const struct {
        std::optional<std::uint8_t> slot;
        std::string_view line;
    } cases[] = {
        {std::nullopt, "Each key or button does one thing. Giving it a new job takes it off its old one."},
        {0, "Press the new key. Escape cancels."},
        {1, "Press the new key. Escape cancels."},
        {2, "Press a button, or move a stick or trigger. Start or Escape cancels."},
        {3, "Turn the wheel, press a pedal, or press a button on the wheel. Start or Escape cancels."},
    };
    for (const auto& c : cases) {
        EnvParts parts;
        Menu menu;
        menu.screen = Screen::Controls;
        if (c.slot) menu.capture = std::pair{Action::Throttle, *c.slot};
        const auto lines = lines_of(menu.render(parts.env()));
        EXPECT_EQ(lines[0], "CONTROLS");
        EXPECT_EQ(lines[1], c.line);
        // 35 items in a window of 18: a note on each side.
        EXPECT_EQ(menu.look(parts.env()).rows.size(), 18u);
    }
}

TEST(WheelSetupPage, StepsAndTheFinishedSetup) {
    EnvParts parts;
    const MenuEnv env = parts.env();
    Menu menu;
    menu.screen = Screen::WheelSetup;
    menu.capture = std::pair{Action::SteerRight, std::uint8_t{3}};
    const auto lines = lines_of(menu.render(env));
    EXPECT_EQ(lines[1], "Step 1 of 10. Turn the wheel to the right.");
    EXPECT_EQ(lines[2], "Backspace skips a control your wheel does not have.");
    EXPECT_EQ(lines[4], "> " + pad_right("Steer right", 24) + " waiting");
    EXPECT_EQ(lines.back(), "Backspace skips, Escape stops");

    menu.wheel_step = 10;
    menu.capture.reset();
    const Page done = menu.page(env);
    EXPECT_FALSE(done.selected_line);
    const auto done_lines = lines_of(done.text);
    EXPECT_EQ(done_lines[1], "Your wheel is set up. Change any control later on the Controls screen.");
    EXPECT_EQ(done_lines[3], "");
    EXPECT_EQ(done_lines.back(), "Enter or Escape back");
}

}  // namespace controls_test
}  // namespace client::menu
