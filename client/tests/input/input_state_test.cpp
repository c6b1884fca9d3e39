// The input state: keys into held and pressed actions, the presets, focus
// loss, and each tick's controls shaped on test_loop from the default keys.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "client/input/input_state.hpp"
#include "common/tests/support/counting_allocator.hpp"
#include "game/race/tick.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"

namespace client::input {
namespace {

using client::settings::GameSettings;

const game::track::Track& test_loop() {
    static const game::track::Track track = [] {
        auto loaded =
            game::track::Track::load(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop/map.glb");
        if (!loaded) throw std::runtime_error(loaded.error().message);
        return std::move(*loaded);
    }();
    return track;
}

TEST(InputKeys, AKeyBoundToTwoActionsHoldsAndPressesBoth) {
    GameSettings settings;
    settings.binds[Action::Camera] = {"KeyJ"};
    settings.binds[Action::Chat] = {"KeyT", "KeyJ"};
    InputState state;

    const std::vector<Action> down = state.key(settings, "KeyJ", true);
    EXPECT_EQ(down, (std::vector<Action>{Action::Camera, Action::Chat}));
    for (const Action a : down) {
        EXPECT_TRUE(state.is_held(a));
        EXPECT_TRUE(state.pressed.contains(a));
    }
    const std::vector<Action> up = state.key(settings, "KeyJ", false);
    EXPECT_EQ(up, down);
    EXPECT_TRUE(state.held.empty());
    // A release leaves the presses for whoever takes them.
    EXPECT_TRUE(state.take(Action::Camera));
    EXPECT_FALSE(state.take(Action::Camera));
    EXPECT_TRUE(state.take(Action::Chat));
}

TEST(InputKeys, AnUnboundKeyChangesNothing) {
    GameSettings settings;
    InputState state;
    EXPECT_TRUE(state.key(settings, "F24", true).empty());
    EXPECT_TRUE(state.held.empty());
    EXPECT_TRUE(state.pressed.empty());
}

TEST(InputKeys, AScriptedPressIsPressedButNotHeld) {
    InputState state;
    state.press_action(Action::Restart);
    EXPECT_FALSE(state.is_held(Action::Restart));
    EXPECT_TRUE(state.take(Action::Restart));
}

TEST(InputKeys, FocusLossLetsGoOfEverything) {
    GameSettings settings;
    InputState state;
    state.key(settings, "KeyW", true);
    state.pad_actions.insert(Action::ShiftUp);
    state.mouse_button(true);
    state.drag = {3.0f, -2.0f};
    state.analog_active = true;

    state.focus_lost();
    EXPECT_TRUE(state.held.empty());
    EXPECT_TRUE(state.pressed.empty());
    EXPECT_TRUE(state.pad_actions.empty());
    EXPECT_EQ(state.mouse_buttons, 0u);
    EXPECT_EQ(state.drag, glm::vec2(0.0f));
    EXPECT_FALSE(state.analog_active);

    const InputState after = state;
    state.key(settings, "KeyW", false);
    EXPECT_EQ(state.held, after.held);
    EXPECT_EQ(state.pressed, after.pressed);
}

TEST(InputKeys, TheButtonCountNeverDropsBelowZero) {
    InputState state;
    state.mouse_button(false);
    EXPECT_EQ(state.mouse_buttons, 0u);
    state.mouse_button(true);
    state.mouse_button(true);
    state.mouse_button(false);
    EXPECT_EQ(state.mouse_buttons, 1u);
}

// Ticks of a run on test_loop, each one's controls from `state`.
struct Drive {
    GameSettings settings;
    game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
    game::race::RunState run = game::race::RunState::at_start(params, test_loop());
    InputState state;

    game::sim::Controls tick(bool hold = false) {
        const game::sim::Controls controls = state.sample(settings, params, run, hold);
        game::race::tick(params, test_loop(), run, controls.to_wire().decode());
        return controls;
    }
};

TEST(InputSample, PresetsStepAndGoBackToFull) {
    struct Case {
        std::vector<std::string> keys;  // pressed within one tick
        float lock;
    };
    const std::vector<std::vector<Case>> sequences{
        {{{"Digit3"}, 0.6f}, {{"Digit3"}, 1.0f}},
        {{{"Digit1", "Digit3"}, 0.6f}},
        {{{"Digit5"}, 1.0f}, {{"Digit2"}, 0.4f}, {{"Digit5"}, 1.0f}},
    };
    for (const auto& sequence : sequences) {
        Drive drive;
        for (const Case& c : sequence) {
            for (const std::string& key : c.keys) {
                drive.state.key(drive.settings, key, true);
                drive.state.key(drive.settings, key, false);
            }
            drive.tick();
            EXPECT_FLOAT_EQ(drive.state.steer_lock, c.lock) << c.keys.front();
        }
    }
}

TEST(InputSample, ThrottleKeyRampsByThePedalRamp) {
    Drive drive;
    drive.state.key(drive.settings, "KeyW", true);
    const float step = 0.005f / drive.settings.pedal_ramp;
    for (int t = 1; t <= 5; ++t) {
        const game::sim::Controls c = drive.tick();
        EXPECT_NEAR(c.throttle, std::min(1.0f, step * static_cast<float>(t)), 1e-5f) << "tick " << t;
    }
}

TEST(InputSample, AssistChangesAreKeptOnlyWhenTheyChange) {
    Drive drive;
    for (int t = 0; t < 100; ++t) drive.tick();
    ASSERT_EQ(drive.state.assist_changes.size(), 1u);
    EXPECT_EQ(drive.state.assist_changes[0].tick, 0u);

    drive.state.key(drive.settings, "Digit3", true);
    drive.tick();
    drive.state.key(drive.settings, "Digit3", false);
    for (int t = 0; t < 20; ++t) drive.tick();
    ASSERT_EQ(drive.state.assist_changes.size(), 2u);
    EXPECT_EQ(drive.state.assist_changes[1].tick, 100u);
    EXPECT_FLOAT_EQ(drive.state.assist_changes[1].steer_cap, 0.6f);

    // A value that is not a number never equals the last one kept.
    drive.settings.stick_linear = std::nanf("");
    drive.tick();
    drive.tick();
    EXPECT_EQ(drive.state.assist_changes.size(), 4u);
}

TEST(InputSample, HoldBringsEveryControlToRest) {
    Drive drive;
    for (const char* key : {"KeyW", "KeyA", "Space"}) drive.state.key(drive.settings, key, true);
    game::sim::Controls c;
    for (int t = 0; t < 60; ++t) c = drive.tick();
    EXPECT_GT(c.throttle, 0.9f);
    EXPECT_GT(std::abs(c.steer), 0.5f);
    for (int t = 0; t < 200; ++t) c = drive.tick(true);
    EXPECT_EQ(c.throttle, 0.0f);
    EXPECT_EQ(c.steer, 0.0f);
    EXPECT_EQ(c.brake, 0.0f);
    EXPECT_FALSE(c.shift_up);
}

TEST(InputSample, AStickSteersWithItsCurveAndKeysDoNot) {
    Drive drive;
    drive.settings.stick_steer_secs = 0.0f;  // followed at once
    drive.settings.speed_steer = 0.0f;
    drive.state.pad_steer = -0.5f;
    drive.state.analog_active = true;
    drive.state.analog_is_wheel = false;
    const float t = drive.settings.stick_linear;
    const float shaped = (1.0f - t) * -0.125f + t * -0.5f;
    EXPECT_NEAR(drive.tick().steer, shaped, 1e-5f);

    // Without an analog device the same reading is not read.
    drive.state.analog_active = false;
    for (int i = 0; i < 100; ++i) drive.tick();
    EXPECT_NEAR(drive.tick().steer, 0.0f, 1e-5f);
}

TEST(InputSample, ThePadsHandbrakeLeverPullsAtLeastAsFarAsItReads) {
    struct Case {
        const char* label;
        float lever;
        bool analog;
        const char* key;  // held, or none
        float strength;
        float handbrake;
    };
    const Case cases[] = {
        {"a lever half pulled", 0.5f, true, nullptr, 1.0f, 0.5f},
        {"a lever by the strength", 0.5f, true, nullptr, 0.6f, 0.3f},
        {"no analog device reads no lever", 0.5f, false, nullptr, 1.0f, 0.0f},
        {"the full key beats the lever", 0.5f, true, "Space", 1.0f, 1.0f},
        {"the lever beats the half key", 0.8f, true, "KeyX", 1.0f, 0.8f},
        {"a lever at rest leaves the half key", 0.0f, true, "KeyX", 1.0f, 0.5f},
    };
    for (const Case& c : cases) {
        Drive drive;
        drive.settings.handbrake_strength = c.strength;
        drive.state.pad_handbrake = c.lever;
        drive.state.analog_active = c.analog;
        if (c.key) drive.state.key(drive.settings, c.key, true);
        EXPECT_FLOAT_EQ(drive.tick().handbrake, c.handbrake) << c.label;
        // Held: the lever is let go with everything else.
        EXPECT_EQ(drive.tick(true).handbrake, 0.0f) << c.label;
    }
}

TEST(InputSample, ASettingChangedBetweenTicksShapesTheNextTick) {
    // The tick passes the last shaping on while nothing changed: a change of
    // any shaping setting, of an assist or of the held keys must still be
    // seen at once.
    Drive drive;
    drive.state.key(drive.settings, "KeyW", true);
    drive.tick();
    const float slow = drive.tick().throttle;
    drive.settings.pedal_ramp = 0.0f;  // keys to the floor at once
    EXPECT_EQ(drive.tick().throttle, 1.0f);
    EXPECT_LT(slow, 1.0f);
    drive.state.key(drive.settings, "KeyW", false);
    EXPECT_EQ(drive.tick().throttle, 0.0f);
    drive.settings.handbrake_strength = 0.25f;
    drive.state.key(drive.settings, "Space", true);
    EXPECT_FLOAT_EQ(drive.tick().handbrake, 0.25f);
    ASSERT_EQ(drive.state.assist_changes.size(), 2u);
    EXPECT_FLOAT_EQ(drive.state.assist_changes[1].handbrake_strength, 0.25f);

    // A list emptied for a new run starts again with the assists in force.
    drive.state.assist_changes.clear();
    drive.tick();
    ASSERT_EQ(drive.state.assist_changes.size(), 1u);
    EXPECT_FLOAT_EQ(drive.state.assist_changes[0].handbrake_strength, 0.25f);
}

TEST(InputSample, TicksWithoutAnAssistChangeAllocateNothing) {
    Drive drive;
    drive.state.key(drive.settings, "KeyW", true);
    drive.state.key(drive.settings, "KeyD", true);
    drive.state.sample(drive.settings, drive.params, drive.run, false);  // the first assist change
    const std::uint64_t before = common::testing::allocations_made_on_this_thread();
    for (int i = 0; i < 40; ++i) {
        drive.run.ticks = static_cast<std::uint64_t>(i) + 1;
        drive.state.press_action(Action::ShiftUp);
        drive.state.sample(drive.settings, drive.params, drive.run, false);
    }
    EXPECT_EQ(common::testing::allocations_made_on_this_thread(), before);
    EXPECT_EQ(drive.state.assist_changes.size(), 1u);
}

}  // namespace
}  // namespace client::input
