#include "client/settings/action.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "client/settings/game_settings.hpp"

namespace {

using namespace client::settings;

TEST(Actions, NamesReadBackExactlyAndNothingElse) {
    std::set<std::string_view> names;
    for (Action action : all_actions()) {
        names.insert(action_name(action));
        ASSERT_EQ(action_from_name(action_name(action)), action);
    }
    EXPECT_EQ(names.size(), ACTION_COUNT);
    EXPECT_EQ(action_name(all_actions().front()), "Throttle");
    EXPECT_EQ(action_name(all_actions().back()), "Mute");
    EXPECT_EQ(index_of(Action::Menu), 29u);

    for (const char* wrong : {"throttle", "Throttle ", "", "Horn", "Boost"}) {
        const auto read = action_from_name(wrong);
        ASSERT_FALSE(read) << wrong;
        EXPECT_TRUE(read.error().message.starts_with(std::string("unknown variant `") + wrong +
                                                     "`, expected one of `Throttle`, `Brake`, `SteerLeft`"))
            << read.error().message;
        EXPECT_TRUE(read.error().message.ends_with("`ChatShown`, `Mute`")) << read.error().message;
    }
}

TEST(Actions, DefaultsOfTheControlsScreen) {
    const struct {
        Action action;
        std::vector<std::string_view> keys;
        std::string_view pad;
        std::string_view label;
    } cases[] = {
        {Action::Throttle, {"KeyW", "ArrowUp"}, "RightTrigger2", "Throttle"},
        {Action::Brake, {"KeyS", "ArrowDown"}, "LeftTrigger2", "Brake / reverse"},
        {Action::Restart, {"Delete", "Enter"}, "Select", "Restart the run"},
        {Action::Clutch, {"KeyC"}, "", "Clutch"},
        {Action::Steer100, {"Digit5"}, "", "Steer lock full"},
        {Action::FreeCameraFast, {"ShiftLeft"}, "LeftThumb", "Free camera faster"},
        {Action::Menu, {"Escape"}, "Start", "Back to the menu"},
        {Action::Mute, {"KeyU"}, "DPadLeft", "Mute a driver"},
    };
    for (const auto& c : cases) {
        const auto keys = default_keys(c.action);
        EXPECT_EQ(std::vector<std::string_view>(keys.begin(), keys.end()), c.keys) << action_name(c.action);
        EXPECT_EQ(default_pad_bind(c.action), c.pad);
        EXPECT_EQ(action_label(c.action), c.label);
        EXPECT_EQ(default_wheel_bind(c.action), c.action == Action::Menu ? "Start" : "");
    }
}

TEST(Actions, KeyLabelsByTheFirstRuleThatMatches) {
    const std::pair<const char*, const char*> cases[] = {
        {"KeyW", "W"},
        {"F3", "F3"},
        {"Tab", "Tab"},
        {"F10", "F10"},
        {"Left", "Left "},
        {"Home", "Home"},
        {"Digit0", "0"},
        {"Digit1", "1"},
        {"ArrowUp", "Up"},
        {"ArrowLeft", "Left"},
        {"ShiftLeft", "Left Shift"},
        {"ControlRight", "Right Control"},
        {"AltRight", "Right Alt"},
        {"BracketLeft", "Left Bracket"},
        {"Enter", "Enter"},
        {"Space", "Space"},
        {"Backspace", "Backspace"},
        {"NumpadEnter", "NumpadEnter"},
        {"Ke", "Ke"},
    };
    for (const auto& [name, label] : cases) EXPECT_EQ(key_label(name), label) << name;
}

TEST(Actions, ActionsForAKeyInDeclaredOrderEachOnce) {
    GameSettings s;
    s.binds[Action::Camera] = {"KeyW", "KeyW"};
    s.binds.erase(Action::Brake);
    std::vector<Action> found;
    for (Action a : s.actions_for_key("KeyW")) found.push_back(a);
    EXPECT_EQ(found, (std::vector<Action>{Action::Throttle, Action::Camera}));

    found.clear();
    for (Action a : s.actions_for_key("keyw")) found.push_back(a);
    EXPECT_TRUE(found.empty());
    for (Action a : s.actions_for_key("KeyS")) found.push_back(a);
    EXPECT_TRUE(found.empty()) << "Brake has no list, so nothing yields it";
    for (Action a : s.actions_for_key("Enter")) found.push_back(a);
    EXPECT_EQ(found, std::vector<Action>{Action::Restart});
}

TEST(Actions, LabelsOfCellsAndHints) {
    GameSettings s;
    EXPECT_EQ(s.hint_label(Action::Handbrake, InputKind::gamepad), "A");
    EXPECT_EQ(s.hint_label(Action::Handbrake, InputKind::keyboard), "Space");
    EXPECT_EQ(s.hint_label(Action::Handbrake, InputKind::wheel), "Space") << "no wheel binding";
    EXPECT_EQ(s.hint_label(Action::Menu, InputKind::wheel), "Start");
    s.pad_binds[Action::Handbrake] = "";
    EXPECT_EQ(s.hint_label(Action::Handbrake, InputKind::gamepad), "Space");
    s.pad_binds[Action::Handbrake] = "Nonsense+";
    EXPECT_EQ(s.hint_label(Action::Handbrake, InputKind::gamepad), "Space");

    EXPECT_EQ(s.slot_label(Action::Throttle, 0), "W");
    EXPECT_EQ(s.slot_label(Action::Throttle, 1), "Up");
    EXPECT_EQ(s.slot_label(Action::Throttle, 2), "Right trigger");
    EXPECT_EQ(s.slot_label(Action::Throttle, 3), "-");
    EXPECT_EQ(s.slot_label(Action::Reverse, 1), "-");
    EXPECT_EQ(s.slot_label(Action::Handbrake, 2), "-") << "a binding that does not read";

    s.binds[Action::Chat] = {};
    EXPECT_EQ(s.key_label(Action::Chat), "unbound");
    EXPECT_EQ(s.hint_label(Action::Chat, InputKind::gamepad), "unbound");
    EXPECT_EQ(s.slot_label(Action::Chat, 0), "-");
    EXPECT_EQ(s.slot_label(Action::Chat, 1), "-");
}

TEST(Actions, WheelDevicesSortedOnce) {
    GameSettings s;
    EXPECT_TRUE(s.wheel_devices().empty());
    s.wheel_binds[Action::SteerRight] = "axis#0+@Wheel X";
    s.wheel_binds[Action::SteerLeft] = "axis#0-@Wheel X";
    s.wheel_binds[Action::Throttle] = "pedal axis#2+@Pedals A";
    s.wheel_binds[Action::Brake] = "button#3";         // names no device
    s.wheel_binds[Action::Clutch] = "pedal axis#5+@";  // does not read
    EXPECT_EQ(s.wheel_devices(), (std::vector<std::string>{"Pedals A", "Wheel X"}));
}

TEST(Actions, AFreshRecordBindsEveryAction) {
    const GameSettings s = GameSettings::defaults();
    EXPECT_EQ(s.binds.size(), ACTION_COUNT);
    EXPECT_EQ(s.pad_binds.size(), ACTION_COUNT);
    EXPECT_EQ(s.wheel_binds.size(), ACTION_COUNT);
    EXPECT_EQ(s.binds.at(Action::Restart), (std::vector<std::string>{"Delete", "Enter"}));
    std::size_t non_empty = 0;
    for (const auto& [action, text] : s.wheel_binds) non_empty += !text.empty();
    EXPECT_EQ(non_empty, 1u);
    EXPECT_EQ(s.wheel_binds.at(Action::Menu), "Start");
}

}  // namespace
