// The pads' rules over readings: the stick's menu repeat, the menus' button
// keys, the capture over bursts of events, and the driving state's
// bindings, dead zones and choice of device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/input/pad_play.hpp"

namespace client::input {
namespace {

using client::settings::Action;
using client::settings::GameSettings;
using client::settings::PadControl;

// A device from tables whose readings the test changes between steps.
class TablePad final : public ConnectedPad {
public:
    explicit TablePad(std::string name) : name_(std::move(name)) {}
    std::string name() const override { return name_; }
    std::optional<float> button(const Control& c) const override { return find(buttons, c); }
    std::optional<float> axis(const Control& c) const override { return find(axis_values, c); }
    std::vector<std::pair<Control, float>> axes() const override { return axis_values; }

    void set_axis(Control c, float v) { set(axis_values, c, v); }
    void set_button(Control c, float v) { set(buttons, c, v); }

    std::vector<std::pair<Control, float>> axis_values;
    std::vector<std::pair<Control, float>> buttons;

private:
    static std::optional<float> find(const std::vector<std::pair<Control, float>>& table, const Control& c) {
        for (const auto& [control, v] : table)
            if (control == c) return v;
        return std::nullopt;
    }
    static void set(std::vector<std::pair<Control, float>>& table, Control c, float v) {
        for (auto& [control, value] : table)
            if (control == c) {
                value = v;
                return;
            }
        table.emplace_back(c, v);
    }
    std::string name_;
};

PadEvent press(std::string pad, Control c) {
    return {PadEvent::Kind::button, std::move(pad), c, 1.0f};
}
PadEvent move(std::string pad, Control c, float v) {
    return {PadEvent::Kind::axis, std::move(pad), c, v};
}

constexpr float STEP = 1.0f / 60.0f;

TEST(StickRepeat, KeyAtOnceThenAfterFourTenthsThenEveryEleventhOfASecond) {
    // Steps of 0.03 s, which divide neither 0.4 nor 0.11, so no repeat
    // falls on a step's edge: the first key on the first step, the second
    // once 0.4 s have run down (step 15), then one per four steps (0.12 s,
    // the first step at or past 0.11). 0.5 is short of a press.
    constexpr float DT = 0.03f;
    struct Case {
        float push;
        int steps;
        std::size_t keys;
    };
    const std::vector<Case> cases{
        {0.5f, 100, 0}, {0.7f, 1, 1},  {0.7f, 14, 1}, {0.7f, 15, 2},
        {0.7f, 18, 2},  {0.7f, 19, 3}, {0.7f, 22, 3}, {0.7f, 23, 4},
    };
    for (const Case& c : cases) {
        StickRepeat stick;
        std::size_t keys = 0;
        for (int i = 0; i < c.steps; ++i)
            if (auto key = stick.step(0.0f, c.push, DT)) {
                EXPECT_EQ(*key, MenuKey::Up);
                ++keys;
            }
        EXPECT_EQ(keys, c.keys) << c.push << " for " << c.steps << " steps";
    }
}

TEST(StickRepeat, DirectionsTiesAndTheLockAfterABinding) {
    EXPECT_EQ(stick_direction(0.7f, 0.7f, STICK_PRESS), MenuKey::Up);
    EXPECT_EQ(stick_direction(-0.7f, -0.7f, STICK_PRESS), MenuKey::Down);
    EXPECT_EQ(stick_direction(0.8f, 0.7f, STICK_PRESS), MenuKey::Right);
    EXPECT_EQ(stick_direction(-0.8f, 0.1f, STICK_PRESS), MenuKey::Left);
    EXPECT_EQ(stick_direction(0.5f, 0.0f, STICK_PRESS), std::nullopt);

    // Locked (a binding was just captured with the stick): no key while it
    // stays out; it rests, and the next push gives its key.
    StickRepeat stick;
    stick.locked = true;
    for (int i = 0; i < 60; ++i) EXPECT_EQ(stick.step(0.9f, 0.0f, STEP), std::nullopt);
    EXPECT_EQ(stick.step(0.3f, 0.0f, STEP), std::nullopt);
    EXPECT_FALSE(stick.locked);
    EXPECT_EQ(stick.step(0.9f, 0.0f, STEP), MenuKey::Right);
    // Held only past 0.35 it keeps repeating; inside it, it lets go.
    for (int i = 0; i < 24; ++i) stick.step(0.4f, 0.0f, STEP);
    EXPECT_EQ(stick.dir, MenuKey::Right);
    stick.step(0.2f, 0.0f, STEP);
    EXPECT_EQ(stick.dir, std::nullopt);
}

TEST(MenuButtonKeys, FaceButtonsInOrderAndWhetherAWheelPressedLast) {
    const std::vector<std::string> wheels{"Wheel X"};
    const std::vector<PadEvent> burst{
        press("Pad", {PadControl::South}),   press("Pad", {PadControl::North}),
        press("Pad", {PadControl::West}),    move("Pad", {PadControl::LeftStickX}, 1.0f),
        press("Pad", {PadControl::East}),    press("Wheel X", {PadControl::Start}),
        press("Wheel X", {std::uint32_t{4}})};
    const ButtonKeys keys = menu_button_keys(burst, wheels);
    EXPECT_EQ(keys.keys,
              (std::vector<MenuKey>{MenuKey::Enter, MenuKey::Backspace, MenuKey::Escape, MenuKey::Escape}));
    EXPECT_TRUE(keys.from_wheel);
    EXPECT_FALSE(menu_button_keys(std::span(burst).first(5), wheels).from_wheel);
}

TEST(MenuStick, FirstOffCentreDeviceAndAWheelsStickIsItsDpadOnly) {
    TablePad wheel("Wheel X");
    wheel.set_axis({std::uint32_t{0}}, 0.9f);
    wheel.set_button({PadControl::DPadUp}, 0.0f);
    TablePad pad("Pad");
    pad.set_axis({PadControl::LeftStickX}, -0.7f);
    pad.set_button({PadControl::DPadUp}, 1.0f);
    const std::vector<std::string> wheels{"Wheel X"};

    const std::vector<const ConnectedPad*> both{&wheel, &pad};
    const MenuStick s = menu_stick(both, wheels);
    EXPECT_FLOAT_EQ(s.h, -0.7f);
    EXPECT_FLOAT_EQ(s.v, 1.0f);
    EXPECT_FALSE(s.wheel);

    wheel.set_button({PadControl::DPadUp}, 1.0f);
    const MenuStick w = menu_stick(both, wheels);
    EXPECT_TRUE(w.wheel);
    EXPECT_FLOAT_EQ(w.v, 1.0f);
    EXPECT_FLOAT_EQ(w.h, 0.0f);
}

TEST(PadCapture, BindingsFromBurstsOfEvents) {
    TablePad wheel("Wheel X");
    wheel.set_axis({std::uint32_t{2}}, -1.0f);  // a pedal at rest
    TablePad pad("Pad");
    pad.set_axis({PadControl::LeftStickX}, 0.0f);
    const std::vector<const ConnectedPad*> both{&wheel, &pad};

    struct Case {
        bool for_wheel;
        std::vector<PadEvent> burst;
        std::string text;  // "" no result, "cancel" a cancel
    };
    const Control pedal{std::uint32_t{2}};
    const Control stick{PadControl::LeftStickX};
    const Control unseen{PadControl::RightStickY};
    const std::vector<Case> cases{
        {true, {move("Wheel X", pedal, 1.0f)}, "pedal axis#2+@Wheel X"},
        {false, {move("Pad", stick, -0.6f)}, "LeftStickX-"},
        {false, {move("Pad", stick, -0.4f)}, ""},
        // An axis first seen now rests where it is first seen.
        {false, {move("Pad", unseen, 0.9f)}, ""},
        {false, {move("Pad", unseen, 0.3f), move("Pad", unseen, -0.3f)}, "RightStickY-"},
        {false, {press("Pad", {PadControl::Start}), press("Pad", {PadControl::South})}, "cancel"},
        {false, {press("Pad", {PadControl::North})}, "North"},
        {true, {press("Wheel X", {std::uint32_t{7}})}, "button#7@Wheel X"},
        // The first result ends the burst.
        {false,
         {move("Pad", stick, -0.3f), press("Pad", {PadControl::West}), press("Pad", {PadControl::South})},
         "West"},
    };
    for (const Case& c : cases) {
        Capture capture = fresh_capture(c.for_wheel, both);
        const std::optional<Capture::Verdict> verdict = watch_capture(capture, c.burst);
        std::string got;
        if (verdict && std::holds_alternative<Capture::Cancel>(*verdict)) got = "cancel";
        if (verdict)
            if (const auto* bind = std::get_if<PadBind>(&*verdict)) got = bind->text();
        EXPECT_EQ(got, c.text) << c.text;
    }
}

TEST(PadCapture, AnInputJustBoundWaitsUntilItRestsForTheNextStep) {
    TablePad wheel("Wheel X");
    wheel.set_axis({std::uint32_t{0}}, 0.0f);
    const std::vector<const ConnectedPad*> devices{&wheel};
    Capture capture = fresh_capture(true, devices);
    const Control steer{std::uint32_t{0}};
    ASSERT_TRUE(watch_capture(capture, std::vector{move("Wheel X", steer, 0.5f)}).has_value());
    // Still turned for the next set-up step: nothing; back to rest, then out.
    EXPECT_FALSE(watch_capture(capture, std::vector{move("Wheel X", steer, 0.6f)}).has_value());
    EXPECT_FALSE(watch_capture(capture, std::vector{move("Wheel X", steer, 0.05f)}).has_value());
    EXPECT_TRUE(watch_capture(capture, std::vector{move("Wheel X", steer, 0.5f)}).has_value());
}

TEST(StickDeadZone, ZeroAtTheZoneFullAtTheEnd) {
    const std::vector<std::pair<float, float>> cases{{0.1f, 0.0f},   {-0.1f, 0.0f}, {1.0f, 1.0f},
                                                     {-1.0f, -1.0f}, {0.55f, 0.5f}, {0.0f, 0.0f}};
    for (const auto& [v, want] : cases) EXPECT_NEAR(shape_stick(v, 0.1f), want, 1e-6f) << v;
    EXPECT_TRUE(std::isnan(shape_stick(std::nanf(""), 0.1f)));
}

class PlayPadsTest : public ::testing::Test {
protected:
    PlayPadsTest() : pad("Pad") {
        settings.gamepad_deadzone = 0.1f;
        for (PadControl c : {PadControl::LeftStickX, PadControl::LeftStickY, PadControl::RightStickX,
                             PadControl::RightStickY})
            pad.set_axis({c}, 0.0f);
        for (PadControl c :
             {PadControl::South, PadControl::North, PadControl::LeftTrigger2, PadControl::RightTrigger2})
            pad.set_button({c}, 0.0f);
        devices = {&pad};
    }
    PlayPadsOut step(std::vector<PadEvent> presses = {}) {
        return read_play_pads(play, input, settings, devices, presses, false);
    }

    GameSettings settings;
    TablePad pad;
    std::vector<const ConnectedPad*> devices;
    PlayPads play;
    InputState input;
};

TEST_F(PlayPadsTest, APressBetweenStepsPressesOnceAndAHeldOnePressesOnce) {
    // North is the camera's button: tapped between two steps, only the
    // recorded press sees it.
    step({press("Pad", {PadControl::North})});
    EXPECT_TRUE(input.take(Action::Camera));
    step();
    EXPECT_FALSE(input.take(Action::Camera));
    EXPECT_FALSE(input.is_held(Action::Camera));

    pad.set_button({PadControl::North}, 1.0f);
    step({press("Pad", {PadControl::North})});
    step();
    step();
    EXPECT_TRUE(input.take(Action::Camera));
    EXPECT_FALSE(input.take(Action::Camera));
    EXPECT_TRUE(input.is_held(Action::Camera));
    pad.set_button({PadControl::North}, 0.0f);
    step();
    EXPECT_FALSE(input.is_held(Action::Camera));
}

TEST_F(PlayPadsTest, SteeringPedalsAndSticksByTable) {
    struct Case {
        float stick_x;
        float stick_y;
        float trigger;
        float steer;
        float forward;
        float throttle;
    };
    // Both steer bindings read one stick, so they meet at its value; a
    // full left and a full right binding together (below) give 0.
    const std::vector<Case> cases{
        {0.1f, 0.1f, 0.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {-0.55f, -1.0f, 0.5f, -0.5f, -1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        pad.set_axis({PadControl::LeftStickX}, c.stick_x);
        pad.set_axis({PadControl::LeftStickY}, c.stick_y);
        pad.set_button({PadControl::RightTrigger2}, c.trigger);
        const PlayPadsOut used = step();
        EXPECT_NEAR(input.pad_steer, c.steer, 1e-6f) << c.stick_x;
        EXPECT_NEAR(input.stick_forward, c.forward, 1e-6f) << c.stick_y;
        EXPECT_NEAR(input.pad_throttle, c.throttle, 1e-6f) << c.trigger;
        EXPECT_EQ(used.pad_in_use, c.steer != 0.0f || c.forward != 0.0f || c.throttle != 0.0f);
        EXPECT_EQ(input.analog_active, used.pad_in_use);
        EXPECT_FALSE(input.analog_is_wheel);
    }

    settings.pad_binds[Action::SteerLeft] = "South";
    settings.pad_binds[Action::SteerRight] = "North";
    pad.set_axis({PadControl::LeftStickX}, 0.0f);
    pad.set_button({PadControl::South}, 1.0f);
    pad.set_button({PadControl::North}, 1.0f);
    step();
    EXPECT_EQ(input.pad_steer, 0.0f);
    // The steering and pedal bindings never hold their actions.
    EXPECT_FALSE(input.is_held(Action::SteerLeft));
    EXPECT_FALSE(input.is_held(Action::Throttle));
}

TEST_F(PlayPadsTest, TheHandbrakeBindingIsAnAnalogLeverNeverHeld) {
    // South is the pad's handbrake: its reading is the analog lever the
    // tick's sampling pulls with; it never holds the Handbrake action.
    struct Case {
        const char* bind;
        float reading;
        float lever;
    };
    const Case cases[] = {
        {"South", 1.0f, 1.0f},
        {"South", 0.0f, 0.0f},
        {"LeftTrigger2", 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        settings.pad_binds[Action::Handbrake] = c.bind;
        pad.set_button({PadControl::South}, 0.0f);
        pad.set_button({PadControl::LeftTrigger2}, 0.0f);
        pad.set_button(
            c.bind == std::string("South") ? Control{PadControl::South} : Control{PadControl::LeftTrigger2},
            c.reading);
        const PlayPadsOut used = step();
        EXPECT_FLOAT_EQ(input.pad_handbrake, c.lever) << c.bind << " " << c.reading;
        EXPECT_FALSE(input.is_held(Action::Handbrake)) << c.bind;
        EXPECT_EQ(used.pad_in_use, c.lever > 0.0f) << c.bind;
        EXPECT_EQ(input.analog_active, used.pad_in_use) << c.bind;
    }
}

TEST_F(PlayPadsTest, AWheelThatOnlyDriftsNeverBecomesTheDevice) {
    TablePad wheel("Wheel X");
    wheel.set_axis({std::uint32_t{0}}, 0.0f);
    settings.wheel_binds[Action::SteerRight] = "axis#0+@Wheel X";
    settings.wheel_binds[Action::SteerLeft] = "axis#0-@Wheel X";
    settings.wheel_lock = 1.0f;
    devices = {&wheel, &pad};
    for (int i = 1; i <= 100; ++i) {
        wheel.set_axis({std::uint32_t{0}}, 0.005f * static_cast<float>(i));
        const PlayPadsOut used = step();
        ASSERT_FALSE(used.wheel_in_use) << i;
        ASSERT_FALSE(input.analog_is_wheel) << i;
    }
    // Turned by more than 0.01 in a step, it is the device and steers.
    wheel.set_axis({std::uint32_t{0}}, 0.8f);
    EXPECT_TRUE(step().wheel_in_use);
    EXPECT_TRUE(input.analog_is_wheel);
    EXPECT_NEAR(input.pad_steer, 0.8f, 1e-6f);
    // Touching nothing keeps the wheel as the device.
    EXPECT_FALSE(step().wheel_in_use);
    EXPECT_TRUE(input.analog_is_wheel);
    // The pad's stick moves: the pad takes over.
    pad.set_axis({PadControl::LeftStickX}, 0.9f);
    EXPECT_TRUE(step().pad_in_use);
    EXPECT_FALSE(input.analog_is_wheel);
}

TEST_F(PlayPadsTest, TheChatToggleIsHiddenWhileTheLeaderboardShows) {
    settings.pad_binds[Action::ChatShown] = "South";
    read_play_pads(play, input, settings, devices, std::vector{press("Pad", {PadControl::South})}, true);
    EXPECT_FALSE(input.take(Action::ChatShown));
    read_play_pads(play, input, settings, devices, std::vector{press("Pad", {PadControl::South})}, false);
    EXPECT_TRUE(input.take(Action::ChatShown));
}

}  // namespace
}  // namespace client::input
