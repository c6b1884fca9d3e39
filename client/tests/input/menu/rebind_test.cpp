// Rebinding on the controls screen: a key or a pad or wheel control belongs
// to one action at a time, and the menu notice says who lost it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/input/menu/rebind.hpp"
#include "common/panic.hpp"

namespace client::input::menu::rebind {
namespace {

using Keys = std::vector<std::string>;

// Settings whose maps hold exactly the bindings given, every other action
// unbound, so each case shows all that it depends on.
GameSettings with_keys(const std::map<Action, Keys>& keys) {
    GameSettings s;
    s.binds.clear();
    s.pad_binds.clear();
    s.wheel_binds.clear();
    for (const auto& [action, list] : keys) s.binds[action] = list;
    return s;
}

GameSettings with_pads(const std::map<Action, std::string>& pads,
                       const std::map<Action, std::string>& wheels = {}) {
    GameSettings s = with_keys({});
    for (const auto& [action, text] : pads) s.pad_binds[action] = text;
    for (const auto& [action, text] : wheels) s.wheel_binds[action] = text;
    return s;
}

struct KeyCase {
    std::string name;
    std::map<Action, Keys> before;
    std::string key;
    std::uint8_t slot;
    Action action;
    std::map<Action, Keys> after;  // every action holding a key afterwards
    std::string notice;
};

TEST(RebindKeys, AKeyIsTakenFromEveryOtherActionAndTheNoticeNamesThem) {
    const std::vector<KeyCase> cases = {
        {"one loser, named in lower case",
         {{Action::Throttle, {"KeyI"}}, {Action::Brake, {"KeyS", "KeyW"}}},
         "KeyW",
         0,
         Action::Throttle,
         {{Action::Throttle, {"KeyW"}}, {Action::Brake, {"KeyS"}}},
         "Throttle took that key from brake / reverse."},
        {"three losers, counted",
         {{Action::Brake, {"KeyK"}},
          {Action::Clutch, {"KeyK", "KeyC"}},
          {Action::Chat, {"KeyT", "KeyK"}},
          {Action::Camera, {"KeyV"}}},
         "KeyK",
         1,
         Action::Camera,
         {{Action::Brake, {}},
          {Action::Clutch, {"KeyC"}},
          {Action::Chat, {"KeyT"}},
          {Action::Camera, {"KeyV", "KeyK"}}},
         "Next camera took that key from 3 other actions."},
        {"the action's own slot 1 moves to slot 0, nobody loses",
         {{Action::Respawn, {"Backspace", "KeyP"}}},
         "KeyP",
         0,
         Action::Respawn,
         {{Action::Respawn, {"KeyP"}}},
         ""},
        {"slot 1 of an action with no keys is its only key",
         {},
         "KeyG",
         1,
         Action::Mute,
         {{Action::Mute, {"KeyG"}}},
         ""},
        {"slot 1 of an action with one key is appended",
         {{Action::Mute, {"KeyU"}}},
         "KeyG",
         1,
         Action::Mute,
         {{Action::Mute, {"KeyU", "KeyG"}}},
         ""},
        {"a list emptied by the taking gets the key in slot 0 whatever the slot",
         {{Action::Reverse, {"KeyR"}}},
         "KeyR",
         1,
         Action::Reverse,
         {{Action::Reverse, {"KeyR"}}},
         ""},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameSettings s = with_keys(c.before);
        const Rebound r = bind_key(s, c.key, c.slot, c.action);
        EXPECT_TRUE(r.changed);
        EXPECT_EQ(r.notice, c.notice);
        std::map<Action, Keys> after(s.binds.begin(), s.binds.end());
        EXPECT_EQ(after, c.after);
    }
}

TEST(RebindKeys, ASlotPastTheSecondIsABrokenInvariant) {
    common::PanicCatcher catcher;
    GameSettings s = with_keys({{Action::Throttle, {"KeyW"}}});
    try {
        bind_key(s, "KeyQ", 2, Action::Throttle);
        ADD_FAILURE() << "slot 2 was taken";
    } catch (const common::PanicCaught& caught) {
        EXPECT_STREQ(caught.what(), "key slot 2 does not exist: an action holds 2 keys");
    }
    EXPECT_EQ(s.binds.at(Action::Throttle), Keys{"KeyW"});
}

struct ClearCase {
    std::string name;
    std::uint8_t slot;
    Action action;
    bool changed;
    Keys keys_after;
    std::string pad_after;
    std::string wheel_after;
};

TEST(RebindKeys, ClearingEmptiesOneSlotAndLeavesTheMenusOwnButtons) {
    const std::vector<ClearCase> cases = {
        {"key slot 0 moves slot 1 up",
         0,
         Action::Brake,
         true,
         {"ArrowDown"},
         "LeftTrigger2",
         "button#5@Wheel"},
        {"key slot 1", 1, Action::Brake, true, {"KeyS"}, "LeftTrigger2", "button#5@Wheel"},
        {"the gamepad binding", 2, Action::Brake, true, {"KeyS", "ArrowDown"}, "", "button#5@Wheel"},
        {"the wheel binding", 3, Action::Brake, true, {"KeyS", "ArrowDown"}, "LeftTrigger2", ""},
        {"key slot 1 of a one-key action changes nothing",
         1,
         Action::Menu,
         false,
         {"Escape"},
         "Start",
         "Start"},
        {"the menu's gamepad binding stays", 2, Action::Menu, false, {"Escape"}, "Start", "Start"},
        {"the menu's wheel binding stays", 3, Action::Menu, false, {"Escape"}, "Start", "Start"},
        {"an empty gamepad binding is no change", 2, Action::Clutch, false, {}, "", ""},
        {"an action with no keys", 0, Action::Clutch, false, {}, "", ""},
    };
    for (const ClearCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameSettings s = with_keys({{Action::Brake, {"KeyS", "ArrowDown"}}, {Action::Menu, {"Escape"}}});
        s.pad_binds = {{Action::Brake, "LeftTrigger2"}, {Action::Menu, "Start"}};
        s.wheel_binds = {{Action::Brake, "button#5@Wheel"}, {Action::Menu, "Start"}};
        const Rebound r = clear_binding(s, c.slot, c.action);
        EXPECT_EQ(r.changed, c.changed);
        EXPECT_EQ(r.notice, std::nullopt);
        EXPECT_EQ(s.binds[c.action], c.keys_after);
        EXPECT_EQ(s.pad_binds[c.action], c.pad_after);
        EXPECT_EQ(s.wheel_binds[c.action], c.wheel_after);
    }
}

struct ControlCase {
    std::string name;
    std::map<Action, std::string> pads_before;
    std::string text;
    bool wheel;
    Action action;
    std::map<Action, std::string> pads_after;  // every non-empty gamepad binding afterwards
    std::map<Action, std::string> wheels_after;
    bool changed;
    std::string notice;
};

std::map<Action, std::string> bound(const settings::ActionMap<std::string>& map) {
    std::map<Action, std::string> out;
    for (const auto& [action, text] : map)
        if (!text.empty()) out[action] = text;
    return out;
}

TEST(RebindControls, AControlIsTakenFromOthersAndOneSideOfASteeringAxisBindsBoth) {
    const std::map<Action, std::string> wheel_menu{{Action::Menu, "Start"}};
    const std::vector<ControlCase> cases = {
        {"a stick side on steer left binds the other side to steer right",
         {{Action::SteerLeft, "DPadLeft"}, {Action::Camera, "LeftStickX-"}, {Action::Mute, "LeftStickX+"}},
         "LeftStickX-",
         false,
         Action::SteerLeft,
         {{Action::SteerLeft, "LeftStickX-"}, {Action::SteerRight, "LeftStickX+"}},
         wheel_menu,
         true,
         "Steer left took that control from 2 other actions."},
        {"a wheel axis on steer right mirrors onto steer left in the wheel map",
         {{Action::SteerLeft, "LeftStickX-"}},
         "axis#0+@Wheel X",
         true,
         Action::SteerRight,
         {{Action::SteerLeft, "LeftStickX-"}},
         {{Action::Menu, "Start"},
          {Action::SteerLeft, "axis#0-@Wheel X"},
          {Action::SteerRight, "axis#0+@Wheel X"}},
         true,
         ""},
        {"one loser, named in lower case",
         {{Action::Handbrake, "South"}, {Action::Throttle, "RightTrigger2"}},
         "South",
         false,
         Action::Throttle,
         {{Action::Throttle, "South"}},
         wheel_menu,
         true,
         "Throttle took that control from handbrake."},
        {"the other side of an axis is another binding",
         {{Action::Camera, "LeftStickY+"}},
         "LeftStickY-",
         false,
         Action::Brake,
         {{Action::Camera, "LeftStickY+"}, {Action::Brake, "LeftStickY-"}},
         wheel_menu,
         true,
         ""},
        {"the same code on another device is another control",
         {{Action::Clutch, "button#3@Pad A"}},
         "button#3@Pad B",
         false,
         Action::Respawn,
         {{Action::Clutch, "button#3@Pad A"}, {Action::Respawn, "button#3@Pad B"}},
         wheel_menu,
         true,
         ""},
        {"a wheel binding never takes from the gamepad map",
         {{Action::Throttle, "South"}},
         "South",
         true,
         Action::Handbrake,
         {{Action::Throttle, "South"}},
         {{Action::Menu, "Start"}, {Action::Handbrake, "South"}},
         true,
         ""},
        {"the Start button of any device stays with the menu",
         {},
         "Start@Wheel X",
         true,
         Action::Throttle,
         {},
         wheel_menu,
         false,
         "That button belongs to the menu."},
        {"the Start button stays with the menu",
         {{Action::Throttle, "RightTrigger2"}},
         "Start",
         false,
         Action::Throttle,
         {{Action::Throttle, "RightTrigger2"}},
         wheel_menu,
         false,
         "That button belongs to the menu."},
        {"the menu takes no other control",
         {{Action::Menu, "Start"}},
         "North",
         false,
         Action::Menu,
         {{Action::Menu, "Start"}},
         wheel_menu,
         false,
         "That button belongs to the menu."},
        {"a text of the map that does not read is passed over",
         {{Action::Clutch, "nonsense"}, {Action::Brake, "North"}},
         "North",
         false,
         Action::Camera,
         {{Action::Clutch, "nonsense"}, {Action::Camera, "North"}},
         wheel_menu,
         true,
         "Next camera took that control from brake / reverse."},
    };
    for (const ControlCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameSettings s = with_pads(c.pads_before, wheel_menu);
        const Rebound r = bind_control(s, c.text, c.wheel, c.action);
        EXPECT_EQ(r.changed, c.changed);
        EXPECT_EQ(r.notice, c.notice);
        EXPECT_EQ(bound(s.pad_binds), c.pads_after);
        EXPECT_EQ(bound(s.wheel_binds), c.wheels_after);
    }
}

TEST(RebindControls, ACaptureThatDoesNotReadBackIsABrokenInvariant) {
    common::PanicCatcher catcher;
    GameSettings s = with_pads({});
    try {
        bind_control(s, "Trigger3", false, Action::Throttle);
        ADD_FAILURE() << "an unreadable capture was bound";
    } catch (const common::PanicCaught& caught) {
        EXPECT_STREQ(caught.what(),
                     "the controls screen captured a gamepad binding that does not read back: Trigger3");
    }
}

TEST(RebindReset, EveryActionGetsWhatTheGameShipsWithInAllThreeMaps) {
    GameSettings s = with_pads({{Action::Throttle, "North"}}, {{Action::Throttle, "axis#2+@Wheel"}});
    s.binds[Action::Brake] = {"KeyZ"};
    const Rebound r = reset_binds(s);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.notice, "Every key and button is back to the one the game ships with.");
    ASSERT_EQ(s.binds.size(), settings::ACTION_COUNT);
    ASSERT_EQ(s.pad_binds.size(), settings::ACTION_COUNT);
    ASSERT_EQ(s.wheel_binds.size(), settings::ACTION_COUNT);
    const GameSettings shipped;
    EXPECT_EQ(s.binds, shipped.binds);
    EXPECT_EQ(s.pad_binds, shipped.pad_binds);
    EXPECT_EQ(s.wheel_binds, shipped.wheel_binds);
    EXPECT_EQ(s.binds.at(Action::Brake), (Keys{"KeyS", "ArrowDown"}));
    EXPECT_EQ(s.pad_binds.at(Action::Menu), "Start");
    EXPECT_EQ(s.wheel_binds.at(Action::Menu), "Start");
    EXPECT_EQ(s.wheel_binds.at(Action::Throttle), "");
}

TEST(RebindAnswers, OnlyTheFourRebindingAnswersAreCarriedOutHere) {
    namespace act = ::client::menu::act;
    GameSettings s = with_keys({{Action::Brake, {"KeyW"}}});
    const auto key = carry_out(s, act::BindKey{"KeyW", 0, Action::Throttle});
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->notice, "Throttle took that key from brake / reverse.");
    const auto pad = carry_out(s, act::BindPad{"LeftStickX+", 3, Action::SteerRight});
    ASSERT_TRUE(pad.has_value());
    EXPECT_EQ(s.wheel_binds.at(Action::SteerLeft), "LeftStickX-");
    EXPECT_EQ(s.pad_binds.count(Action::SteerRight), 0u);
    EXPECT_TRUE(carry_out(s, act::ClearBinding{0, Action::Throttle}).has_value());
    EXPECT_TRUE(s.binds.at(Action::Throttle).empty());
    EXPECT_FALSE(carry_out(s, act::Quit{}).has_value());
    EXPECT_FALSE(carry_out(s, act::Nothing{}).has_value());
}

}  // namespace
}  // namespace client::input::menu::rebind
