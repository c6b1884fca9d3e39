// The SDL side of the pads over SDL's virtual joysticks: a mapped pad's
// named events and readings, a wheel SDL cannot map read by index, and the
// motors' orders reaching the pad.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>

#include <vector>

#include "client/input/gamepads.hpp"

namespace client::input {
namespace {

// SDL reads a trigger from a whole joystick axis or from its upper half,
// by the pad's mapping; the raw value that makes the trigger read `v`.
Sint16 trigger_raw(SDL_Joystick* j, SDL_GameControllerAxis axis, float v) {
    SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickInstanceID(j));
    SDL_JoystickSetVirtualAxis(j, axis, 0);
    SDL_JoystickUpdate();
    const bool whole = pad && SDL_GameControllerGetAxis(pad, axis) > 8000;
    return static_cast<Sint16>(whole ? std::lround(v * 65535.0f - 32768.0f) : std::lround(v * 32767.0f));
}

using client::settings::PadControl;

// What a virtual pad's motors were told, newest last.
struct MotorLog {
    std::vector<std::pair<Uint16, Uint16>> orders;
};

int record_rumble(void* userdata, Uint16 strong, Uint16 weak) {
    static_cast<MotorLog*>(userdata)->orders.emplace_back(strong, weak);
    return 0;
}

class VirtualPads : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "0");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        pads = Gamepads::open();
        baseline = pads->connected().size();
    }
    void TearDown() override {
        // Closing a pad stops its motors through the log: the log outlives it.
        pads.reset();
        for (int index : attached) SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    }

    // A standard pad SDL maps by itself, with motors when `log` is given.
    int attach_pad(const char* name, MotorLog* log) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = name;
        if (log) {
            desc.userdata = log;
            desc.Rumble = record_rumble;
        }
        return attach(desc);
    }
    // A wheel: a plain joystick with a pedal axis and a few buttons.
    int attach_wheel(const char* name) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_WHEEL;
        desc.naxes = 3;
        desc.nbuttons = 4;
        desc.nhats = 1;
        desc.name = name;
        return attach(desc);
    }
    int attach(const SDL_VirtualJoystickDesc& desc) {
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        attached.push_back(index);
        return index;
    }
    static SDL_Joystick* joystick_of(const char* name) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            const char* n = SDL_JoystickNameForIndex(i);
            if (n && std::string_view(n) == name) {
                SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
                if (j) return j;
            }
        }
        return nullptr;
    }
    std::vector<PadEvent> pump() {
        SDL_JoystickUpdate();
        std::vector<PadEvent> events = pads->drain();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        return events;
    }

    MotorLog motor_log;  // the virtual pads' motors, kept until every pad is closed

    std::unique_ptr<Gamepads> pads;
    std::size_t baseline = 0;
    std::vector<int> attached;
};

TEST_F(VirtualPads, AMappedPadGivesNamedEventsAndReadings) {
    attach_pad("Test Pad", nullptr);
    const std::vector<PadEvent> plugged = pump();
    ASSERT_EQ(plugged.size(), 1u);
    EXPECT_EQ(plugged[0].kind, PadEvent::Kind::connected);
    ASSERT_EQ(pads->connected().size(), baseline + 1);
    const ConnectedPad& pad = *pads->connected().back();
    EXPECT_EQ(pad.name(), "Test Pad");

    SDL_Joystick* j = joystick_of("Test Pad");
    ASSERT_NE(j, nullptr);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_X, SDL_PRESSED);
    // SDL counts the stick's Y downwards; pushed up it reads up.
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTY, -32767);
    const std::vector<PadEvent> events = pump();

    std::vector<Control> pressed;
    for (const PadEvent& e : events)
        if (e.kind == PadEvent::Kind::button) pressed.push_back(e.control);
    EXPECT_EQ(pressed, (std::vector<Control>{{PadControl::South}, {PadControl::West}}));
    EXPECT_EQ(pad.button(Control{PadControl::South}), 1.0f);
    EXPECT_EQ(pad.button(Control{PadControl::North}), 0.0f);
    EXPECT_FLOAT_EQ(*pad.axis(Control{PadControl::LeftStickY}), 1.0f);
    // A mapped pad has no raw controls.
    EXPECT_EQ(pad.axis(Control{std::uint32_t{1}}), std::nullopt);
}

TEST_F(VirtualPads, TriggersPressPastThreeQuartersAndReleaseBelowTwoThirds) {
    attach_pad("Trigger Pad", nullptr);
    pump();
    SDL_Joystick* j = joystick_of("Trigger Pad");
    ASSERT_NE(j, nullptr);
    // How SDL reads the trigger is found once, so the steps below are the
    // trigger's only moves.
    const Sint16 at_zero = trigger_raw(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.0f);
    const bool whole = at_zero < 0;
    SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, at_zero);
    pump();
    const auto presses_at = [&](float v) {
        const long raw = whole ? std::lround(v * 65535.0f - 32768.0f) : std::lround(v * 32767.0f);
        SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, static_cast<Sint16>(raw));
        int n = 0;
        for (const PadEvent& e : pump())
            n += e.kind == PadEvent::Kind::button && e.control == Control{PadControl::RightTrigger2};
        return n;
    };
    // value, presses: 0.7 is short of a press; 0.8 presses; back to 0.7 it
    // stays pressed, so 0.8 again is no new press; 0.6 releases; 0.8 presses.
    const std::vector<std::pair<float, int>> table{{0.7f, 0}, {0.8f, 1}, {0.7f, 0},
                                                   {0.8f, 0}, {0.6f, 0}, {0.8f, 1}};
    for (const auto& [v, want] : table) EXPECT_EQ(presses_at(v), want) << v;
    EXPECT_NEAR(*pads->connected().back()->button(Control{PadControl::RightTrigger2}), 0.8f, 1e-3f);
}

TEST_F(VirtualPads, AWheelIsReadByIndexAndItsHatIsTheDirectionPad) {
    attach_wheel("Test Wheel");
    pump();
    SDL_Joystick* j = joystick_of("Test Wheel");
    ASSERT_NE(j, nullptr);
    SDL_JoystickSetVirtualAxis(j, 2, -32768);
    SDL_JoystickSetVirtualButton(j, 3, SDL_PRESSED);
    SDL_JoystickSetVirtualHat(j, 0, SDL_HAT_RIGHT);
    const std::vector<PadEvent> events = pump();

    const ConnectedPad& wheel = *pads->connected().back();
    EXPECT_EQ(wheel.name(), "Test Wheel");
    EXPECT_FLOAT_EQ(*wheel.axis(Control{std::uint32_t{2}}), -1.0f);
    EXPECT_EQ(wheel.axis(Control{PadControl::LeftStickX}), std::nullopt);
    EXPECT_EQ(wheel.button(Control{std::uint32_t{3}}), 1.0f);
    EXPECT_EQ(wheel.button(Control{PadControl::DPadRight}), 1.0f);
    ASSERT_EQ(wheel.axes().size(), 3u);
    EXPECT_EQ(wheel.axes()[2].first, Control{std::uint32_t{2}});

    bool raw_button = false, hat_button = false, raw_axis = false;
    for (const PadEvent& e : events) {
        raw_button |= e.kind == PadEvent::Kind::button && e.control == Control{std::uint32_t{3}};
        hat_button |= e.kind == PadEvent::Kind::button && e.control == Control{PadControl::DPadRight};
        raw_axis |=
            e.kind == PadEvent::Kind::axis && e.control == Control{std::uint32_t{2}} && e.value == -1.0f;
    }
    EXPECT_TRUE(raw_button);
    EXPECT_TRUE(hat_button);
    EXPECT_TRUE(raw_axis);
}

TEST_F(VirtualPads, UnpluggedPadsLeaveTheList) {
    const int index = attach_pad("Brief Pad", nullptr);
    pump();
    ASSERT_EQ(pads->connected().size(), baseline + 1);
    SDL_JoystickDetachVirtual(index);
    std::erase(attached, index);
    pump();
    EXPECT_EQ(pads->connected().size(), baseline);
}

TEST_F(VirtualPads, RumbleReachesThePadAtTheGainsMagnitudes) {
    MotorLog& log = motor_log;
    Rumble rumble;
    RumblePads& motors = pads->motors();
    // No pad that can shake: nothing is made.
    rumble.apply(0.01f, true, 1.0f, motors);
    EXPECT_FALSE(rumble.effects.has_value());

    attach_pad("Shaking Pad", &log);
    pump();
    rumble.continuous = {0.5f, 0.25f};
    rumble.apply(0.01f, true, 0.8f, motors);
    ASSERT_TRUE(rumble.effects.has_value());
    ASSERT_FALSE(log.orders.empty());
    EXPECT_EQ(log.orders.back(), (std::pair<Uint16, Uint16>{26214, 13107}));  // 65535 x 0.4, x 0.2

    // At vibration 0 the motors are told 0 though the run shakes.
    rumble.apply(0.01f, true, 0.0f, motors);
    EXPECT_EQ(log.orders.back(), (std::pair<Uint16, Uint16>{0, 0}));
}

TEST_F(VirtualPads, AnImpulseFadesOnThePadAndNeverPassesTheVibration) {
    MotorLog& log = motor_log;
    Rumble rumble;
    RumblePads& motors = pads->motors();
    attach_pad("Fading Pad", &log);
    pump();
    const auto strong_share = [&] { return static_cast<float>(log.orders.back().first) / 65535.0f; };

    rumble.peaks = {1.0f, 0.0f};
    rumble.apply(0.0f, true, 1.0f, motors);
    ASSERT_FALSE(log.orders.empty());
    EXPECT_NEAR(strong_share(), 1.0f, 1e-4f);
    for (int step = 0; step < 10; ++step) rumble.apply(0.017f, true, 1.0f, motors);  // 0.17 s
    EXPECT_NEAR(strong_share(), 0.25f, 0.01f);
    for (int step = 0; step < 23; ++step) rumble.apply(0.017f, true, 1.0f, motors);  // 0.561 s
    EXPECT_LT(strong_share(), 0.01f);

    // A steady shake and a full impulse together stay at the player's strength.
    rumble.continuous = {0.8f, 0.8f};
    rumble.peaks = {1.0f, 1.0f};
    rumble.apply(0.0f, true, 0.6f, motors);
    EXPECT_LE(log.orders.back().first, 39321);
    EXPECT_LE(log.orders.back().second, 39321);
    EXPECT_GE(log.orders.back().first, 39320);
}

TEST_F(VirtualPads, APadThatCannotShakeIsNotListedForRumble) {
    attach_pad("Quiet Pad", nullptr);
    pump();
    EXPECT_TRUE(pads->motors().pads().empty());
}

}  // namespace
}  // namespace client::input
