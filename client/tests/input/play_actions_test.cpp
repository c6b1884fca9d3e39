// Play through the client object: the player's discrete actions in their
// order (free camera, hands on the controls, camera, overlay, tuning panel,
// pause), the leaderboard's hold, the round-trip report's clock, and
// virtual pads driving the car, the finish menu, the leaderboard's pick and
// the controls screen's captures.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/app/game.hpp"
#include "client/app/hud_in_game.hpp"
#include "client/app/play_input.hpp"
#include "client/hud/update.hpp"
#include "client/input/events.hpp"
#include "client/input/game_pads.hpp"
#include "client/input/session_links.hpp"
#include "client/net/network_client.hpp"
#include "client/session/camera/aerial_view.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/app/support/hud_steps.hpp"
#include "game/race/tick.hpp"
#include "game/sim/car/params.hpp"
#include "game/track/track.hpp"
#include "game/wire/socket_address.hpp"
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
using client::app::Game;
using client::app::GameState;
using client::settings::Action;

class PlayActions : public ::testing::Test {
protected:
    PlayActions() {
        config.no_update = true;
        client::app::GameHooks hooks;
        hooks.monotonic = clock.reader();
        game = Game::create(config, std::nullopt, std::move(hooks));
        game->frame_records.graphics_ready = true;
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
        const common::steps::Goes goes = client::app::play(client::app::game_records(*game), client::app::Now{game->now}, c);
        game->carry_out(c);
        return goes == common::steps::Goes::on;
    }
    // test_loop, read once for every test that drives on it.
    static std::shared_ptr<const game::track::Track> test_loop() {
        static const std::shared_ptr<const game::track::Track> track = [] {
            auto loaded =
                game::track::Track::load(std::string(VELARKIN_SOURCE_DIR) + "/data/maps/test_loop/map.glb");
            if (!loaded) ADD_FAILURE() << loaded.error().message;
            return loaded ? std::make_shared<const game::track::Track>(std::move(*loaded)) : nullptr;
        }();
        return track;
    }
    // Solo on test_loop, the camera rig behind the car with a view placed.
    void on_a_track() {
        game->state = GameState::Playing;
        game->session.emplace();
        game->session->track = test_loop();
        ASSERT_NE(game->session->track, nullptr);
        game->session->run.emplace();
        game->session->drawing.aerial_view.emplace();
        game->session->drawing.aerial_view->last_view_known = true;
        game->session->drawing.aerial_view->last_view.target = {0.0f, 0.0f, 10.0f};
    }
    // The HUD built in the engine's own interface and stepped until its
    // lines show what the game holds.
    void hud_shown(kelvane_impl::engine::PluginContext& c) {
        static const client::hud::HudFonts fonts = client::hud::load_fonts(VELARKIN_SOURCE_DIR);
        game->inputs.window.screen_size = WINDOW;
        game->hud_records.ui = c.user_interfaces.add(kelvane_ui::UserInterface(WINDOW));
        kelvane_ui::UserInterface& ui = c.user_interfaces.at(game->hud_records.ui)->ui;
        game->hud_records.hud.emplace(
            client::hud::Hud::with_fonts(ui, fonts, client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR),
                                         client::hud::hud_scale(WINDOW, 1.0f)));
        for (int i = 0; i < 3; ++i) {
            client::app::hud_steps::update_hud(*game, ui);
            step_ui(c);
        }
    }
    void step_ui(kelvane_impl::engine::PluginContext& c) {
        c.user_interfaces.at(game->hud_records.ui)->ui.update(WINDOW, 1.0f / 60.0f);
    }

    static constexpr glm::vec2 WINDOW{1280.0f, 720.0f};
    static constexpr std::string_view AFRESH =
        "the view is back on a car nobody has driven, the run starts afresh";

    client::testing::LogLines log;
    client::testing::ScopedHome home;
    client::testing::ManualClock clock;
    client::app::ClientConfig config;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
    std::unique_ptr<Game> game;
};

TEST_F(PlayActions, FreeCameraCameraOverlayAndTunePanelInOneStepApplyInThatOrder) {
    on_a_track();
    client::session::camera::AerialView& rig = *game->session->drawing.aerial_view;
    rig.view = client::session::camera::VIEW_FREE;
    game->cameras.camera_mode = client::session::CameraMode::Top;
    game->cameras.chase_camera.primed = true;
    for (const Action a : {Action::TunePanel, Action::DebugOverlay, Action::Camera, Action::FreeCamera})
        game->inputs.input.press_action(a);
    ASSERT_TRUE(play());

    // Back on the car nobody drove: its run starts afresh before the tuning
    // panel's key is heard.
    EXPECT_EQ(rig.view, client::session::camera::VIEW_CAR);
    EXPECT_EQ(game->session->own.number, 1u);
    const auto afresh = std::ranges::find(log.lines, AFRESH);
    const auto panel = std::ranges::find(log.lines, "the tuning panel exists only in a source build");
    ASSERT_NE(afresh, log.lines.end());
    ASSERT_NE(panel, log.lines.end());
    EXPECT_LT(afresh, panel);
    // Top goes back to chase, placed afresh; the overlay shows.
    EXPECT_EQ(game->cameras.camera_mode, client::session::CameraMode::Chase);
    EXPECT_FALSE(game->cameras.chase_camera.primed);
    EXPECT_TRUE(game->inputs.pad_keep.debug_overlay);
    for (const Action a : {Action::TunePanel, Action::DebugOverlay, Action::Camera, Action::FreeCamera})
        EXPECT_FALSE(game->inputs.input.take(a));

    // Orbit, which only the setting gives, goes to chase too.
    game->cameras.camera_mode = client::session::CameraMode::Orbit;
    game->inputs.input.press_action(Action::Camera);
    ASSERT_TRUE(play());
    EXPECT_EQ(game->cameras.camera_mode, client::session::CameraMode::Chase);
}

TEST_F(PlayActions, TheMenuPausesAndEndsTheStepBeforeTheHud) {
    on_a_track();
    auto c = context();
    hud_shown(c);
    const kelvane_ui::UserInterface& ui = c.user_interfaces.at(game->hud_records.ui)->ui;
    ASSERT_EQ(game->hud_records.hud->drawn(ui, "menu"), "");

    tap("F3");
    tap("Escape");
    ASSERT_TRUE(game->update(c).has_value());
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_TRUE(game->inputs.pad_keep.debug_overlay);  // taken before the pause
    EXPECT_FALSE(game->inputs.input.take(Action::Menu));
    // The step wrote nothing to the HUD: the menu is not on it yet.
    step_ui(c);
    EXPECT_EQ(game->hud_records.hud->drawn(ui, "menu"), "");
    // The next step's tail writes it.
    ASSERT_TRUE(game->update(c).has_value());
    step_ui(c);
    EXPECT_NE(game->hud_records.hud->drawn(ui, "menu"), "");
}

// F9 while racing, as the window hands the key on: each press previews the
// next award headline, "preview (F9)" under it, for 4 s from that press.
TEST_F(PlayActions, F9PreviewsTheAwardHeadlinesInTurnForFourSecondsEach) {
    on_a_track();
    game->session->run->phase = game::race::Phase::Racing;
    game->now = 30.0;
    auto c = context();
    hud_shown(c);
    kelvane_ui::UserInterface& ui = c.user_interfaces.at(game->hud_records.ui)->ui;
    const client::hud::Hud& hud = *game->hud_records.hud;
    const auto award = [&] {
        client::app::hud_steps::update_hud(*game, ui);
        step_ui(c);
        return std::pair{hud.shown(ui, "award"), hud.drawn(ui, "award_line")};
    };
    using Award = std::pair<std::string, std::string>;
    ASSERT_EQ(award(), Award("", ""));

    // A release alone starts nothing.
    key("F9", false);
    EXPECT_EQ(award(), Award("", ""));

    struct Press {
        double at;
        std::string banner;
    };
    const std::vector<Press> presses{{30.0, "WORLD RECORD"}, {31.5, "AUTHOR MEDAL"}, {32.0, "GOLD MEDAL"},
                                     {35.9, "SILVER MEDAL"}, {36.0, "BRONZE MEDAL"}, {39.0, "WORLD RECORD"}};
    for (const Press& p : presses) {
        SCOPED_TRACE(p.banner + " at " + std::to_string(p.at));
        game->now = p.at;
        tap("F9");
        EXPECT_EQ(award(), Award(p.banner, "preview (F9)"));
    }
    // The last press's preview holds to its 4 s, then the award goes.
    game->now = 42.95;
    EXPECT_EQ(award(), Award("WORLD RECORD", "preview (F9)"));
    game->now = 43.05;
    EXPECT_EQ(award(), Award("", ""));
    EXPECT_FALSE(game->hud_records.preview.has_value());

    // Outside play the key is no preview.
    game->state = GameState::MainMenu;
    tap("F9");
    EXPECT_FALSE(game->hud_records.preview.has_value());
}

TEST_F(PlayActions, TheFreeCameraTwiceWithoutDrivingRestartsTheRunOnce) {
    on_a_track();
    client::session::camera::AerialView& rig = *game->session->drawing.aerial_view;
    // The chase view looked straight up: the free camera starts at its
    // steepest pitch, not a quarter turn.
    rig.last_view.eye = {1.0f, 2.0f, 3.0f};
    rig.last_view.target = {1.0f, 12.0f, 3.0f};
    game->inputs.input.press_action(Action::FreeCamera);
    ASSERT_TRUE(play());
    EXPECT_EQ(rig.view, client::session::camera::VIEW_FREE);
    EXPECT_FLOAT_EQ(rig.free.pitch, 1.5f);
    EXPECT_EQ(game->session->own.number, 0u);

    game->inputs.input.press_action(Action::FreeCamera);
    ASSERT_TRUE(play());
    EXPECT_EQ(rig.view, client::session::camera::VIEW_CAR);
    EXPECT_EQ(game->session->own.number, 1u);
    EXPECT_EQ(std::ranges::count(log.lines, AFRESH), 1);
}

TEST_F(PlayActions, HandsOnTheControlsEndTheFlyOverAndRestartOnlyAnUndrivenRun) {
    struct Case {
        std::string name;
        bool driven;
        std::optional<float> finished;
        bool status;
        bool hands;
        bool back_on_car;
        std::uint32_t runs;
    };
    const std::vector<Case> cases{
        {"nobody drove", false, {}, false, true, true, 1},
        {"driven this run", true, {}, false, true, true, 0},
        {"run finished", false, 4.0f, false, true, true, 0},
        {"watching the room", false, {}, true, true, false, 0},
        {"hands off", false, {}, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        on_a_track();
        client::session::camera::AerialView& rig = *game->session->drawing.aerial_view;
        rig.view = client::session::camera::VIEW_AERIAL;
        rig.idle_blocked = c.driven;
        rig.idle_pending = c.finished;
        if (c.status) game->session->room.status = "Waiting for the others to finish";
        game->now = 20.0;
        if (c.hands) game->inputs.input.held.insert(Action::Throttle);
        ASSERT_TRUE(play());
        EXPECT_EQ(rig.view == client::session::camera::VIEW_CAR, c.back_on_car);
        EXPECT_EQ(rig.last_input_at == 20.0f, c.back_on_car);
        EXPECT_EQ(game->session->own.number, c.runs);
        game->inputs.input.held.clear();
    }
}

TEST_F(PlayActions, ALeftStateEndsTheStepBeforeAnyAction) {
    tap("F3");
    game->state = GameState::MainMenu;
    EXPECT_FALSE(play());
    EXPECT_FALSE(game->inputs.pad_keep.debug_overlay);
}

TEST_F(PlayActions, HoldingTheLeaderboardScrollsItBackToTheTopOnce) {
    game->inputs.pad_keep.tab_scroll = 7;
    key("Tab", true);
    play();
    EXPECT_TRUE(game->inputs.pad_keep.leaderboard_held);
    EXPECT_EQ(game->inputs.pad_keep.tab_scroll, 0u);
    game->inputs.pad_keep.tab_scroll = 3;  // scrolled while held
    play();
    EXPECT_EQ(game->inputs.pad_keep.tab_scroll, 3u);
    key("Tab", false);
    play();
    EXPECT_FALSE(game->inputs.pad_keep.leaderboard_held);
}

TEST_F(PlayActions, TheRoundTripClockMovesEveryThreeSecondsWithoutALink) {
    game->session.emplace();
    std::vector<double> stamps;
    for (int i = 0; i < 600; ++i) {  // 10 s
        game->now = static_cast<double>(i) / 60.0;
        const double before = game->session->room.last_ping_at;
        game->session->room.report_round_trip(game->now);
        if (game->session->room.last_ping_at != before) stamps.push_back(game->session->room.last_ping_at);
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
        ASSERT_NE(game->inputs.gamepads, nullptr);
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
        client::app::menu_pads(client::app::game_records(*game), c);
        game->carry_out(c);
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
    ASSERT_FALSE(game->inputs.gamepads->connected().empty());
    EXPECT_EQ(game->inputs.gamepads->connected().back()->name(), "Play Pad");
    EXPECT_FALSE(game->inputs.input.analog_active);

    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -32767);
    const Sint16 full = trigger_raw_of(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0f);
    const Sint16 rest = trigger_raw_of(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0.0f);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, full);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, rest);
    pump();
    ASSERT_TRUE(play());
    EXPECT_FLOAT_EQ(game->inputs.input.pad_steer, -1.0f);
    EXPECT_FLOAT_EQ(game->inputs.input.pad_throttle, 1.0f);
    EXPECT_TRUE(game->inputs.input.analog_active);
    EXPECT_FALSE(game->inputs.input.analog_is_wheel);
    EXPECT_EQ(game->inputs.window.input_device, client::settings::InputKind::gamepad);

    // The car on test_loop, driven by what the pad left in the input
    // state: full throttle and the steering to the left, and it moves.
    {
        const std::shared_ptr<const game::track::Track> track = test_loop();
        ASSERT_NE(track, nullptr);
        const game::sim::car::CarParams params = game::sim::car::CarParams::gt_v10();
        game::race::RunState run = game::race::RunState::at_start(params, *track);
        const game::sim::Vec3 start = run.car.position;
        game::sim::Controls controls;
        // Through the countdown and a second of driving.
        const auto ticks = static_cast<int>(game::race::countdown_ticks) + 200;
        for (int i = 0; i < ticks; ++i) {
            controls = game->inputs.input.sample(game->settings, params, run, false);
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
    EXPECT_EQ(game->cameras.camera_mode, client::session::CameraMode::Hood);
    ASSERT_TRUE(play());
    EXPECT_EQ(game->cameras.camera_mode, client::session::CameraMode::Hood);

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
    EXPECT_FALSE(game->session.has_value() && !game->session->backdrop.on);
}

TEST_F(VirtualPadPlay, ThePadsDriveTheFinishMenuOnceItIsUp) {
    on_a_track();
    game->session->run->phase = game::race::Phase::Finished;
    game->now = 10.0;
    game->session->this_run.finished_at = 9.9;
    pump();
    ASSERT_TRUE(play());  // the pad arrives

    // No menu up: South queues nothing that waits, the D-pad moves nothing.
    tap(SDL_CONTROLLER_BUTTON_A);
    pump();
    ASSERT_TRUE(play());
    EXPECT_TRUE(game->inputs.input.pad_menu_keys.empty());
    EXPECT_FALSE(game->inputs.pad_keep.stick.dir.has_value());

    namespace fm = ::client::menu::finish_menu;
    game->menus.finish_menu =
        fm::FinishMenu::for_finish(0, 0, 0, fm::ROOM_ALONE, fm::RatingState::NotRated, 5.0f);
    ASSERT_TRUE(game->menus.finish_menu.has_value());
    ASSERT_TRUE(client::testing::finish_menu_up(*game));
    const auto first_row = game->menus.finish_menu->selected;

    // Down on the D-pad moves the highlight once while held.
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_PRESSED);
    pump();
    ASSERT_TRUE(play());
    const auto second_row = game->menus.finish_menu->selected;
    EXPECT_NE(second_row, first_row);
    ASSERT_TRUE(play());
    EXPECT_EQ(game->menus.finish_menu->selected, second_row);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_RELEASED);
    pump();
    ASSERT_TRUE(play());

    // Up again, and South chooses the row: driving again is a restart.
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_PRESSED);
    pump();
    ASSERT_TRUE(play());
    EXPECT_EQ(game->menus.finish_menu->selected, first_row);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_RELEASED);
    tap(SDL_CONTROLLER_BUTTON_A);
    pump();
    ASSERT_TRUE(play());
    EXPECT_TRUE(game->inputs.input.take(Action::Restart));

    // East is the pause, but only once the award has had half a second.
    game->hud_records.finish.emplace();
    game->session->this_run.finished_at = 9.7;
    tap(SDL_CONTROLLER_BUTTON_B);
    pump();
    ASSERT_TRUE(play());
    EXPECT_EQ(game->state, GameState::Playing);
    game->session->this_run.finished_at = 9.5;
    tap(SDL_CONTROLLER_BUTTON_B);
    pump();
    EXPECT_FALSE(play());
    EXPECT_EQ(game->state, GameState::MainMenu);
}

TEST_F(VirtualPadPlay, TheDPadPicksOnTheLeaderboardWhileItIsHeld) {
    on_a_track();
    game->session->room.net.emplace(
        *client::net::NetworkClient::connect(game::wire::SocketAddress::v4({127, 0, 0, 1}, 9)));
    game::wire::messages::Standings standings;
    for (std::uint32_t id = 1; id <= 3; ++id) {
        game::wire::messages::StandingRow row;
        row.player = game::wire::PlayerId{id};
        row.name = "Driver " + std::to_string(id);
        standings.rows.push_back(row);
    }
    game->hud_records.standings = standings;
    pump();
    ASSERT_TRUE(play());

    const auto push = [&](SDL_GameControllerButton button) {
        SDL_JoystickSetVirtualButton(joystick, button, SDL_PRESSED);
        pump();
        EXPECT_TRUE(play());
        EXPECT_TRUE(play());  // held: one move only
        SDL_JoystickSetVirtualButton(joystick, button, SDL_RELEASED);
        pump();
        EXPECT_TRUE(play());
    };
    // Not held: the D-pad picks nobody.
    push(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_FALSE(game->menus.tab_view.pick.has_value());

    key("Tab", true);
    ASSERT_TRUE(play());
    push(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(game->menus.tab_view.pick, 0u);
    push(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(game->menus.tab_view.pick, 1u);
    push(SDL_CONTROLLER_BUTTON_DPAD_UP);
    EXPECT_EQ(game->menus.tab_view.pick, 0u);
}

TEST_F(VirtualPadPlay, OnTheWheelSetUpStartSkipsAStepAndABindingHoldsTheStick) {
    game->state = GameState::MainMenu;
    game->menus.menu.screen = client::menu::Screen::WheelSetup;
    game->menus.menu.wheel_step = 0;
    game->menus.menu.capture = std::pair{Action::SteerRight, std::uint8_t{3}};
    menu_step();  // the pad arrives, the capture is seeded

    tap(SDL_CONTROLLER_BUTTON_START);
    menu_step();
    EXPECT_EQ(game->menus.menu.wheel_step, 1u);
    ASSERT_TRUE(game->menus.menu.capture.has_value());
    EXPECT_EQ(game->menus.menu.capture->first, Action::Throttle);
    EXPECT_TRUE(game->inputs.pad_keep.capture.has_value());  // carried to the next step

    // A binding made for the wheel column names its device.
    tap(SDL_CONTROLLER_BUTTON_Y);
    menu_step();
    EXPECT_EQ(game->settings.wheel_binds.at(Action::Throttle), "North@Play Pad");
    EXPECT_EQ(game->menus.menu.wheel_step, 2u);
    EXPECT_EQ(game->inputs.window.input_device, client::settings::InputKind::wheel);
    EXPECT_TRUE(game->inputs.pad_keep.stick.locked);

    // Start through the last step ends the set-up with nothing pending.
    for (std::size_t step = 2; step < 10; ++step) {
        tap(SDL_CONTROLLER_BUTTON_START);
        menu_step();
    }
    EXPECT_EQ(game->menus.menu.wheel_step, 10u);
    EXPECT_FALSE(game->menus.menu.capture.has_value());
    EXPECT_FALSE(game->inputs.pad_keep.capture.has_value());

    // The stick gives no menu key until it has come back to rest.
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_PRESSED);
    menu_step();
    EXPECT_FALSE(game->inputs.pad_keep.stick.dir.has_value());
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_RELEASED);
    menu_step();
    EXPECT_FALSE(game->inputs.pad_keep.stick.locked);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_PRESSED);
    menu_step();
    EXPECT_EQ(game->inputs.pad_keep.stick.dir, client::menu::MenuKey::Down);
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
        client::app::menu_pads(client::app::game_records(*game), c);
        game->carry_out(c);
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
    game->menus.menu.capture = respawn_on_wheel;

    // A wheel with no name: "button#3@" names no device, so it is not bound.
    SDL_Joystick* nameless = attach("");
    ASSERT_NE(nameless, nullptr) << SDL_GetError();
    menu_step();  // it arrives, the capture is seeded
    ASSERT_FALSE(game->inputs.gamepads->connected().empty());
    ASSERT_EQ(game->inputs.gamepads->connected().back()->name(), "");
    press(nameless, 3);
    menu_step();
    EXPECT_EQ(game->menus.menu.capture, respawn_on_wheel);
    EXPECT_TRUE(game->inputs.pad_keep.capture.has_value());

    // A named wheel's button binds and ends the pending binding.
    SDL_Joystick* wheel = attach("Test Wheel");
    ASSERT_NE(wheel, nullptr) << SDL_GetError();
    menu_step();
    EXPECT_EQ(game->menus.menu.capture, respawn_on_wheel);
    press(wheel, 2);
    menu_step();
    EXPECT_FALSE(game->menus.menu.capture.has_value());
    EXPECT_FALSE(game->inputs.pad_keep.capture.has_value());
    EXPECT_EQ(game->inputs.window.input_device, client::settings::InputKind::wheel);
}

}  // namespace
}  // namespace client::input
