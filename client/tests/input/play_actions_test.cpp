// The player's discrete actions in play through the client object: the
// overlay, the pause, the leaderboard's hold and the
// round-trip report's clock.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>

#include <string>
#include <vector>

#include "client/app/game.hpp"
#include "client/input/events.hpp"
#include "client/input/game_pads.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "game/race/tick.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace client::input {
namespace {

// SDL reads a trigger from a whole joystick axis or from its upper half,
// by the pad's mapping; the raw value that makes the trigger read `v`.
Sint16 trigger_raw_of(SDL_Joystick* j, SDL_GameControllerAxis axis, float v) {
    SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickInstanceID(j));
    SDL_JoystickSetVirtualAxis(j, axis, 0);
    SDL_JoystickUpdate();
    const bool whole = pad && SDL_GameControllerGetAxis(pad, axis) > 8000;
    return static_cast<Sint16>(whole ? std::lround(v * 65535.0f - 32768.0f) : std::lround(v * 32767.0f));
}

namespace ev = kelvane_impl::engine::os_event;
using client::settings::Action;
using velarkin_client::Game;
using velarkin_client::GameState;

class PlayActions : public ::testing::Test {
protected:
    PlayActions() {
        config.no_update = true;
        velarkin_client::GameHooks hooks;
        hooks.monotonic = clock.reader();
        game = Game::create(config, std::nullopt, std::move(hooks));
        game->graphics_ready = true;
        game->state = GameState::Playing;
    }
    kelvane_impl::engine::PluginContext context(float dt = 1.0f / 60.0f) {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                dt);
    }
    void key(std::string name, bool down) {
        auto c = context();
        const ev::KeyboardInput k{.key = ev::KeyCode{std::move(name)},
                                  .state = down ? ev::ElementState::Pressed : ev::ElementState::Released,
                                  .text = "",
                                  .repeat = false};
        ASSERT_TRUE(game->on_os_event({ev::Window{k}}, c).has_value());
    }
    void tap(const std::string& name) {
        key(name, true);
        key(name, false);
    }
    bool play() {
        auto c = context();
        return velarkin_client::input::play(*game, c);
    }

    velarkin_client::testing::ScopedHome home;
    velarkin_client::testing::ManualClock clock;
    velarkin_client::ClientConfig config;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
    std::unique_ptr<Game> game;
};

TEST_F(PlayActions, TheOverlayTogglesAndTheMenuPausesLastLeavingTheCameraKeyToTheFrame) {
    tap("F3");
    ASSERT_TRUE(play());
    EXPECT_TRUE(game->pad_keep.debug_overlay);

    // The camera key is the frame's to take, so play leaves it pressed.
    tap("KeyV");
    ASSERT_TRUE(play());
    EXPECT_TRUE(game->input.take(Action::Camera));

    // All in one step: the overlay applies, then the pause ends the step and
    // lets go of every key, the camera's too.
    tap("KeyV");
    tap("F3");
    tap("Escape");
    EXPECT_FALSE(play());
    EXPECT_FALSE(game->pad_keep.debug_overlay);
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_EQ(game->menu.screen, client::menu::Screen::Root);
    EXPECT_FALSE(game->input.take(Action::Menu));  // taken once, not left waiting
    EXPECT_FALSE(game->input.take(Action::Camera));
}

TEST_F(PlayActions, ALeftStateEndsTheStepBeforeAnyAction) {
    tap("F3");
    game->state = GameState::MainMenu;
    EXPECT_FALSE(play());
    EXPECT_FALSE(game->pad_keep.debug_overlay);
}

TEST_F(PlayActions, HoldingTheLeaderboardScrollsItBackToTheTopOnce) {
    game->pad_keep.tab_scroll = 7;
    key("Tab", true);
    play();
    EXPECT_TRUE(game->pad_keep.leaderboard_held);
    EXPECT_EQ(game->pad_keep.tab_scroll, 0u);
    game->pad_keep.tab_scroll = 3;  // scrolled while held
    play();
    EXPECT_EQ(game->pad_keep.tab_scroll, 3u);
    key("Tab", false);
    play();
    EXPECT_FALSE(game->pad_keep.leaderboard_held);
}

TEST_F(PlayActions, TheRoundTripClockMovesEveryThreeSecondsWithoutALink) {
    game->session.emplace();
    std::vector<double> stamps;
    for (int i = 0; i < 600; ++i) {  // 10 s
        game->now = static_cast<double>(i) / 60.0;
        const double before = game->session->last_ping_at;
        play();
        if (game->session->last_ping_at != before) stamps.push_back(game->session->last_ping_at);
    }
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_NEAR(stamps[0], 3.0, 1e-9);
    EXPECT_NEAR(stamps[1], 6.0, 1e-9);
    EXPECT_NEAR(stamps[2], 9.0, 1e-9);
}

// A virtual pad SDL maps as a standard one, attached after the client
// started, so it arrives the way a pad plugged in does.
class VirtualPadPlay : public PlayActions {
protected:
    void SetUp() override {
        ASSERT_NE(game->gamepads, nullptr);
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Play Pad";
        index = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(index, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(index);
        ASSERT_NE(joystick, nullptr);
    }
    void TearDown() override {
        SDL_JoystickClose(joystick);
        SDL_JoystickDetachVirtual(index);
    }
    void pump() {
        SDL_JoystickUpdate();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void menu_step() {
        pump();
        auto c = context();
        velarkin_client::input::menu_pads(*game, c);
    }
    void tap(SDL_GameControllerButton button) {
        SDL_JoystickSetVirtualButton(joystick, button, SDL_PRESSED);
        SDL_JoystickUpdate();
        SDL_JoystickSetVirtualButton(joystick, button, SDL_RELEASED);
        SDL_JoystickUpdate();
    }

    int index = -1;
    SDL_Joystick* joystick = nullptr;
};

TEST_F(VirtualPadPlay, TheStickSteersAndTheTriggerDrivesTheCar) {
    // The pad arrives untouched: nothing drives yet, the keyboard keeps the car.
    pump();
    ASSERT_TRUE(play());
    ASSERT_FALSE(game->gamepads->connected().empty());
    EXPECT_EQ(game->gamepads->connected().back()->name(), "Play Pad");
    EXPECT_FALSE(game->input.analog_active);

    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -32767);
    const Sint16 full = trigger_raw_of(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f);
    const Sint16 rest = trigger_raw_of(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.0f);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, full);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, rest);
    pump();
    ASSERT_TRUE(play());
    EXPECT_FLOAT_EQ(game->input.pad_steer, -1.0f);
    EXPECT_FLOAT_EQ(game->input.pad_throttle, 1.0f);
    EXPECT_TRUE(game->input.analog_active);
    EXPECT_FALSE(game->input.analog_is_wheel);
    EXPECT_EQ(game->input_device, client::settings::InputKind::gamepad);

    // The car on test_loop, driven by what the pad left in the input
    // state: full throttle and the steering to the left, and it moves.
    {
        auto track =
            game::track::Track::load(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop/map.glb");
        ASSERT_TRUE(track.has_value()) << track.error().message;
        const game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
        game::race::RunState run = game::race::RunState::at_start(params, *track);
        const game::sim::Vec3 start = run.car.position;
        game::sim::Controls controls;
        // Through the countdown and a second of driving.
        const auto ticks = static_cast<int>(game::race::countdown_ticks) + 200;
        for (int i = 0; i < ticks; ++i) {
            controls = game->input.sample(game->settings, params, run, false);
            game::race::tick(params, *track, run, controls.to_wire().decode());
        }
        EXPECT_GT(controls.throttle, 0.9f);
        EXPECT_LT(controls.steer, -0.1f);
        EXPECT_GT((run.car.position - start).length().to_f64(), 1.0);
    }

    // A tap of North between two steps presses the camera key once, and
    // the next step presses nothing.
    tap(SDL_CONTROLLER_BUTTON_Y);
    pump();
    ASSERT_TRUE(play());
    EXPECT_TRUE(game->input.take(Action::Camera));
    ASSERT_TRUE(play());
    EXPECT_FALSE(game->input.take(Action::Camera));

    // Start is the pause.
    tap(SDL_CONTROLLER_BUTTON_START);
    pump();
    EXPECT_FALSE(play());
    EXPECT_EQ(game->state, GameState::MainMenu);
}

TEST_F(VirtualPadPlay, WhileJoiningEastLeavesButSouthFirstEndsTheHandling) {
    game->state = GameState::Handshaking;
    game->session.emplace();
    menu_step();  // the pad arrives
    tap(SDL_CONTROLLER_BUTTON_A);
    tap(SDL_CONTROLLER_BUTTON_B);
    menu_step();
    EXPECT_EQ(game->state, GameState::Handshaking);
    tap(SDL_CONTROLLER_BUTTON_B);
    menu_step();
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_FALSE(game->session.has_value() && !game->session->backdrop);
}

// Wheels SDL cannot map, attached after the client started, for the
// controls screen's capture.
class VirtualWheelCapture : public PlayActions {
protected:
    void TearDown() override {
        for (SDL_Joystick* j : joysticks) SDL_JoystickClose(j);
        for (const int index : attached) SDL_JoystickDetachVirtual(index);
    }
    SDL_Joystick* attach(const char* name) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_WHEEL;
        desc.naxes = 3;
        desc.nbuttons = 4;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0) return nullptr;
        attached.push_back(index);
        SDL_Joystick* j = SDL_JoystickOpen(index);
        if (j) joysticks.push_back(j);
        return j;
    }
    void menu_step() {
        SDL_JoystickUpdate();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        auto c = context();
        velarkin_client::input::menu_pads(*game, c);
    }
    static void press(SDL_Joystick* j, int button) {
        SDL_JoystickSetVirtualButton(j, button, SDL_PRESSED);
        SDL_JoystickUpdate();
        SDL_JoystickSetVirtualButton(j, button, SDL_RELEASED);
    }

    std::vector<int> attached;
    std::vector<SDL_Joystick*> joysticks;
};

TEST_F(VirtualWheelCapture, ABindingWhoseTextDoesNotReadBackIsDroppedAndTheCaptureWaits) {
    game->state = GameState::MainMenu;
    const std::pair<Action, std::uint8_t> respawn_on_wheel{Action::Respawn, 3};
    game->menu.capture = respawn_on_wheel;

    // A wheel with no name: "button#3@" names no device, so it is not bound.
    SDL_Joystick* nameless = attach("");
    ASSERT_NE(nameless, nullptr) << SDL_GetError();
    menu_step();  // it arrives, the capture is seeded
    ASSERT_FALSE(game->gamepads->connected().empty());
    ASSERT_EQ(game->gamepads->connected().back()->name(), "");
    press(nameless, 3);
    menu_step();
    EXPECT_EQ(game->menu.capture, respawn_on_wheel);
    EXPECT_TRUE(game->pad_keep.capture.has_value());

    // A named wheel's button binds and ends the pending binding.
    SDL_Joystick* wheel = attach("Test Wheel");
    ASSERT_NE(wheel, nullptr) << SDL_GetError();
    menu_step();
    EXPECT_EQ(game->menu.capture, respawn_on_wheel);
    press(wheel, 2);
    menu_step();
    EXPECT_FALSE(game->menu.capture.has_value());
    EXPECT_FALSE(game->pad_keep.capture.has_value());
    EXPECT_EQ(game->input_device, client::settings::InputKind::wheel);
}

}  // namespace
}  // namespace client::input
