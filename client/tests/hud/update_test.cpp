// The HUD's per-step update on a windowless UI of 1280 × 720: the menu's
// real root page on its card inside the window, the loading text, and the
// race lines of a run, read back from the HUD's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "client/app/game.hpp"
#include "client/app/hud_in_game.hpp"
#include "client/car/shift_lights/shift_lights.hpp"
#include "client/content/cups.hpp"
#include "client/hud/from_menu.hpp"
#include "client/hud/keep_apart.hpp"
#include "client/hud/race_texts.hpp"
#include "client/hud/run_lines.hpp"
#include "client/hud/update.hpp"
#include "client/hud/utf8.hpp"
#include "client/input/session_links.hpp"
#include "client/menu/finish_menu/finish_menu.hpp"
#include "client/net/messages.hpp"
#include "client/net/network_client.hpp"
#include "client/net/room_messages.hpp"
#include "client/scenario/catalogue.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/camera/aerial_view.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/app/support/hud_steps.hpp"
#include "common/utf8.hpp"
#include "game/race/race_time.hpp"
#include "game/track/track.hpp"
#include "game/wire/version.hpp"

namespace client::hud {
namespace {

using client::app::Game;
using client::app::GameState;

constexpr glm::vec2 WINDOW_720{1280, 720};

HudFonts update_fonts() {
    static const HudFonts fonts = load_fonts(VELARKIN_SOURCE_DIR);
    return fonts;
}

class HudUpdate : public ::testing::Test {
protected:
    HudUpdate() {
        config.no_update = true;
        game = Game::create(config, std::nullopt);
        game->inputs.window.screen_size = WINDOW_720;
        game->hud_records.hud.emplace(Hud::with_fonts(ui, update_fonts(),
                                                      client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR),
                                                      hud_scale(WINDOW_720, 1.0f)));
        ui.update(WINDOW_720, 0.0f);
    }
    // Read-back shows what the UI laid out, one step behind the messages.
    void steps(int n = 3) {
        for (int i = 0; i < n; ++i) {
            client::app::hud_steps::update_hud(*game, ui);
            ui.update(game->inputs.window.screen_size, 1.0f / 60.0f);
        }
    }
    std::string drawn(std::string_view name) const { return game->hud_records.hud->drawn(ui, name); }
    // A run on a track with no checkpoints, the car at its start.
    game::race::RunState& play() {
        game->state = GameState::Playing;
        game->session.emplace();
        game->session->track = std::make_shared<game::track::Track>();
        game->session->run.emplace();
        game->session->drawing.aerial_view.emplace();  // the camera rig, on the car
        return *game->session->run;
    }
    // The session linked to a room server: a loopback port nobody answers,
    // as the HUD only asks whether the link is there.
    void link_to_a_room() {
        auto server = client::net::resolve_ipv4("127.0.0.1:9");
        ASSERT_TRUE(server.has_value());
        auto link = client::net::NetworkClient::connect(*server);
        ASSERT_TRUE(link.has_value()) << link.error().message;
        game->session->room.net.emplace(std::move(*link));
    }
    game::race::RunState& finished(std::uint32_t run_number) {
        game::race::RunState& run = play();
        run.phase = game::race::Phase::Finished;
        run.ticks = 2240;
        run.racing_ticks = 2000;
        run.finish_time = game::race::RaceTime{100000};
        game->session->own.number = run_number;
        return run;
    }
    const std::string& banner(std::string_view name) const {
        return game->hud_records.hud->banners.at(std::string(name)).current.text;
    }
    const kelvane_ui::Widget& widget(WidgetHandle h) const { return *ui.try_get(h); }
    std::string drawn_text(WidgetHandle h) const { return ui.formatted_text(h)->text(); }
    // The session in a cup room (mode 3) in `phase` of race 4, the player's
    // start that of race `started` when given; none: out of every room.
    void in_room(std::optional<game::wire::messages::RoomPhase> phase,
                 std::optional<std::uint32_t> started = std::nullopt) {
        game->session->room.my_race = started;
        if (!phase) {
            game->session->room.room_state.reset();
            return;
        }
        game::wire::messages::RoomState room;
        room.mode = 3;
        room.phase = *phase;
        room.race = 4;
        room.races = 8;
        game->session->room.room_state.emplace(room, game::race::GameMs{0});
    }

    client::testing::ScopedHome home;
    client::app::ClientConfig config;
    UserInterface ui{WINDOW_720};
    std::unique_ptr<Game> game;
};

TEST_F(HudUpdate, TheMenuShowsItsRootPageOnACardInsideTheWindow) {
    steps();
    const std::string page = game->menus.menu.look(client::testing::menu_env(*game)).text;
    EXPECT_EQ(drawn("menu"), page);
    EXPECT_NE(page.find("Quit"), std::string::npos);
    EXPECT_NE(page.find("Sign in with Google"), std::string::npos);
    EXPECT_EQ(drawn("status"), "Driver | version " + std::string(game::wire::build_id()));
    EXPECT_EQ(drawn("timer"), "");
    EXPECT_EQ(drawn("loading_map"), "");

    const kelvane_ui::Widget& card = widget(game->hud_records.hud->cards[0]);
    ASSERT_TRUE(card.visible);
    EXPECT_GE(card.desired_position.x, 0.0f);
    EXPECT_LE(card.desired_position.x + card.width, WINDOW_720.x) << "the card runs past the right edge";
    const Rect text = game->hud_records.hud->bounds(ui, "menu");
    EXPECT_FLOAT_EQ(text.x, 60.0f);
    EXPECT_LE(text.x + text.width, card.desired_position.x + card.width) << "the page's text leaves its card";
    EXPECT_TRUE(widget(game->hud_records.hud->logo).visible);
    EXPECT_TRUE(widget(game->hud_records.hud->blackout).visible)
        << "no track behind the menu: the curtain is drawn";

    // A key moves the highlight, and the next step shows it.
    const Rect bar_before = {widget(game->hud_records.hud->styled.at("menu").bar).desired_position.x,
                             widget(game->hud_records.hud->styled.at("menu").bar).desired_position.y, 0, 0};
    game->menus.menu.root_cursor = 1;
    steps();
    EXPECT_GT(widget(game->hud_records.hud->styled.at("menu").bar).desired_position.y, bar_before.y);
}

// A scenario judges the menu the player sees: the page is recorded once the
// line draws it, not in the step that sends it.
TEST_F(HudUpdate, AScenarioRecordsTheMenuOnlyOnceItIsDrawn) {
    game->scenario.emplace(*client::scenario::get_scenario("idle"));
    const client::scenario::ScenarioFacts& f = game->scenario->facts;
    client::app::hud_steps::update_hud(*game, ui);
    EXPECT_EQ(f.main_menu_text, "") << "sent, not yet drawn";
    EXPECT_FALSE(f.back_on_menu);
    ui.update(WINDOW_720, 1.0f / 60.0f);
    client::app::hud_steps::update_hud(*game, ui);
    EXPECT_EQ(f.main_menu_text, drawn("menu"));
    EXPECT_NE(f.main_menu_text.find("Quit"), std::string::npos);
    EXPECT_TRUE(f.back_on_menu);
    EXPECT_FALSE(game->scenario->menu_drawn_after_walk) << "the walk is not done";
    game->scenario->facts.walk_done = true;
    steps(1);
    EXPECT_TRUE(game->scenario->menu_drawn_after_walk);
}

// The window the game was opened in is resized (or opened small): the next
// step takes the scale of the new window, and the main menu's text, its card
// and the status line under it all stay inside it. At scale 1 a 960 × 540
// window cut the card's lines at the right edge and drew the status line
// over the page's last lines.
TEST_F(HudUpdate, TheMenuFitsEveryWindowItIsShownIn) {
    struct Case {
        glm::vec2 window;
        float scale;
    };
    // The menu screen shrinks with a window under 1280 × 720 (the race's
    // lines do not).
    for (const Case& c : {Case{{1280, 720}, 1.0f}, Case{{960, 540}, 0.75f}, Case{{640, 360}, 0.5f},
                          Case{{1024, 768}, 0.8f}, Case{{1920, 1080}, 1.0f}}) {
        SCOPED_TRACE(::testing::Message() << c.window.x << " x " << c.window.y);
        UserInterface small{c.window};
        game->hud_records.hud.emplace(Hud::with_fonts(
            small, update_fonts(), client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR), 1.0f));
        game->inputs.window.screen_size = c.window;
        for (int i = 0; i < 3; ++i) {
            client::app::hud_steps::update_hud(*game, small);
            small.update(c.window, 1.0f / 60.0f);
        }
        const Hud& h = *game->hud_records.hud;
        EXPECT_FLOAT_EQ(h.scale, c.scale);
        const Rect text = h.bounds(small, "menu");
        const Rect status = h.bounds(small, "status");
        const kelvane_ui::Widget& card = *small.try_get(h.cards[0]);
        ASSERT_TRUE(card.visible);
        EXPECT_GT(text.width, 0.0f);
        EXPECT_LE(text.x + text.width, card.desired_position.x + card.width)
            << "the page's text leaves its card";
        EXPECT_GE(card.desired_position.x, 0.0f);
        EXPECT_LE(card.desired_position.x + card.width, c.window.x) << "the card runs past the right edge";
        EXPECT_LE(card.desired_position.y + card.height, c.window.y) << "the card runs past the bottom";
        EXPECT_LT(text.y + text.height, status.y) << "the status line lies over the page";
        EXPECT_LE(status.y + status.height, c.window.y);
        EXPECT_FLOAT_EQ(small.formatted_text(h.lines.at("menu").text)->font_size, 28.0f * c.scale);
    }
}

// The line that says the room refused the run is anchored from the right:
// in a small window it moves left rather than run past the edge.
TEST_F(HudUpdate, TheRefusedRunLineStaysInsideEveryWindow) {
    for (const glm::vec2 window : {glm::vec2{800, 450}, glm::vec2{640, 360}, glm::vec2{1280, 720}}) {
        SCOPED_TRACE(::testing::Message() << window.x << " x " << window.y);
        UserInterface small{window};
        game->hud_records.hud.emplace(Hud::with_fonts(small, update_fonts(),
                                                      client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR),
                                                      hud_scale(window, 1.0f)));
        game->inputs.window.screen_size = window;
        finished(1);
        game->session->room.verification_failed = true;
        for (int i = 0; i < 3; ++i) {
            client::app::hud_steps::update_hud(*game, small);
            small.update(window, 1.0f / 60.0f);
        }
        const Rect status = game->hud_records.hud->bounds(small, "status");
        ASSERT_GT(status.width, 0.0f);
        EXPECT_GE(status.x, 0.0f);
        EXPECT_LE(status.x + status.width, window.x) << "the refused-run line runs past the right edge";
        EXPECT_LE(status.y + status.height, window.y) << "the refused-run line runs past the bottom edge";
    }
}

// A busy room fills the chat with more lines in its twelve seconds than the
// rows between the chat's anchor and the bottom edge: the newest lines and
// the line being typed are the ones shown, inside the window.
TEST_F(HudUpdate, TheChatShowsItsNewestLinesInsideEveryWindow) {
    for (const glm::vec2 window :
         {glm::vec2{640, 360}, glm::vec2{800, 450}, glm::vec2{1280, 720}, glm::vec2{1920, 1080}}) {
        for (const std::optional<std::string>& typed :
             {std::optional<std::string>(), std::optional<std::string>("gg")}) {
            SCOPED_TRACE(::testing::Message() << window.x << " x " << window.y << (typed ? ", typing" : ""));
            UserInterface small{window};
            game->hud_records.hud.emplace(
                Hud::with_fonts(small, update_fonts(), client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR),
                                hud_scale(window, 1.0f)));
            game->inputs.window.screen_size = window;
            play();
            game->settings.chat_shown = "always";
            game->now = 100.0;
            game->inputs.window.chat_draft = typed;
            game->room_link.room.chat.clear();
            for (int i = 0; i < 30; ++i)
                game->room_link.room.add_chat(95.0 + 0.1 * i, "#7: line " + std::to_string(i));
            for (int i = 0; i < 3; ++i) {
                client::app::hud_steps::update_hud(*game, small);
                small.update(window, 1.0f / 60.0f);
            }
            const Rect chat = game->hud_records.hud->bounds(small, "chat");
            ASSERT_GT(chat.height, 0.0f);
            EXPECT_LE(chat.y + chat.height, window.y) << "the chat runs past the bottom edge";
            const std::string shown = game->hud_records.hud->drawn(small, "chat");
            EXPECT_TRUE(shown.ends_with(typed ? "#7: line 29\n> gg_" : "#7: line 29")) << shown;
        }
    }
}

// The end of a drawn frame fills the tachometer again from the car as the
// frame's ticks left it, drawn in that same frame (the update step filled it
// before the ticks): here the ticks shift from second gear at high revs to
// third, the revs fallen and the car faster, and the frame shows third
// gear, its lamps and its speed, in the player's unit, the gear still
// centred on the dial. The same car again sends nothing; with the
// tachometer hidden nothing shows.
TEST_F(HudUpdate, TheFramesTachometerIsTheCarsAfterItsTicks) {
    using game::sim::Fixed;
    constexpr double RPM_PER_RADIAN_S = 9.549296585513721;
    game::sim::car::CarState& car = play().car;
    const float limiter = static_cast<float>(game->tuning.car_params.engine.limiter_rpm.to_f64());
    ASSERT_GT(limiter, 0.0f);
    const TachRange plain{.max_rpm = limiter, .guide = {}};  // no car model built here
    car.drivetrain.gear = 2;
    car.engine.omega = Fixed(0.95 * limiter / RPM_PER_RADIAN_S);
    steps();
    ASSERT_EQ(drawn("gear"), "2");
    ASSERT_EQ(drawn("speed"), "  0");
    const Hud& h = *game->hud_records.hud;
    const auto lamps_drawn = [&] {
        std::vector<kelvane_ui::Brush> out;
        for (WidgetHandle lamp : h.lamps) out.push_back(widget(lamp).background);
        return out;
    };
    const auto lit = [](const std::vector<kelvane_ui::Brush>& lamps) {
        return std::ranges::count_if(lamps, [](const kelvane_ui::Brush& b) {
            return b != kelvane_ui::Brush(kelvane_ui::brush::Solid{Color{0, 0, 0, 46}});
        });
    };
    const std::vector<kelvane_ui::Brush> in_second = lamps_drawn();

    const double third_rpm = 0.5 * limiter;
    car.drivetrain.gear = 3;
    car.engine.omega = Fixed(third_rpm / RPM_PER_RADIAN_S);
    car.velocity = {Fixed(0.0), Fixed(0.0), Fixed(36.12)};
    HudRecords& records = game->hud_records;
    records.show_frame_tach(ui, WINDOW_720, car, plain, game->settings);
    // Laid out before the frame is drawn: no update of the UI in between.
    EXPECT_EQ(drawn("gear"), "3");
    EXPECT_EQ(drawn("speed"), "130");
    EXPECT_EQ(drawn("speed_unit"), "km/h");
    const std::vector<kelvane_ui::Brush> in_third = lamps_drawn();
    const std::array<Color, 24> third =
        tach_lamps(static_cast<float>(third_rpm), limiter, 3, std::nullopt, game->settings.tach_colors);
    for (std::size_t i = 0; i < third.size(); ++i) {
        EXPECT_EQ(in_third[i], kelvane_ui::Brush(kelvane_ui::brush::Solid{third[i]})) << "lamp " << i;
        EXPECT_TRUE(widget(h.lamps[i]).visible) << "lamp " << i;
    }
    EXPECT_LT(lit(in_third), lit(in_second)) << "the revs fell with the shift";
    const Rect gear = h.bounds(ui, "gear");
    EXPECT_NEAR(gear.x + gear.width / 2.0f, 110.0f, 0.5f) << "the gear centred on the dial";
    EXPECT_NEAR(gear.y + gear.height / 2.0f, WINDOW_720.y - TACH_CENTRE_ABOVE_BOTTOM, 0.5f);

    car.velocity = {Fixed(0.0), Fixed(0.0), Fixed(-36.12)};
    game->settings.speed_unit = "mph";
    records.show_frame_tach(ui, WINDOW_720, car, plain, game->settings);
    EXPECT_EQ(drawn("speed"), " 81");
    EXPECT_EQ(drawn("speed_unit"), "mph");
    const std::uint64_t sent = records.hud->messages_sent();
    records.show_frame_tach(ui, WINDOW_720, car, plain, game->settings);
    EXPECT_EQ(records.hud->messages_sent(), sent) << "the same car again sends nothing";

    game->state = GameState::MainMenu;
    game->session.reset();
    steps();
    ASSERT_EQ(drawn("speed"), "");
    game::sim::car::CarState moving;
    moving.velocity = {Fixed(0.0), Fixed(0.0), Fixed(36.12)};
    moving.drivetrain.gear = 4;
    records.show_frame_tach(ui, WINDOW_720, moving, plain, game->settings);
    EXPECT_EQ(drawn("speed"), "") << "no tachometer in the menu";
    EXPECT_EQ(drawn("gear"), "");
    for (WidgetHandle lamp : records.hud->lamps) EXPECT_FALSE(widget(lamp).visible);
}

// The lamps count in the zones of the shown car's shift guide once its
// model is built: near a gear's shift point the top lamps are red, below
// it the band before it amber; the top gear has no shift point, so nothing
// is red there. With no model built every lit lamp is green. The update
// step and the end of the frame read the same guide.
TEST_F(HudUpdate, TheLampsColourTheShownCarsShiftZones) {
    using game::sim::Fixed;
    constexpr double RPM_PER_RADIAN_S = 9.549296585513721;
    constexpr Color GREEN{90, 255, 110, 255}, AMBER{255, 210, 40, 255}, RED{255, 60, 50, 255};
    const game::sim::car::CarParams& params = game->tuning.car_params;
    const client::car::shift_lights::ShiftGuide guide = client::car::shift_lights::shift_guide(params);
    ASSERT_GE(guide.lamp_starts.size(), 3u);
    ASSERT_EQ(guide.shift_points.size() + 1, guide.lamp_starts.size());
    const auto gears = static_cast<std::int8_t>(guide.lamp_starts.size());

    game::sim::car::CarState& car = play().car;
    const auto colours = [&] {
        std::vector<Color> lit;
        for (WidgetHandle lamp : game->hud_records.hud->lamps) {
            const auto* solid = std::get_if<kelvane_ui::brush::Solid>(&widget(lamp).background);
            if (solid && solid->color != Color{0, 0, 0, 46}) lit.push_back(solid->color);
        }
        return lit;
    };
    const auto has = [](const std::vector<Color>& lit, Color c) { return std::ranges::count(lit, c) > 0; };
    const auto drive = [&](std::int8_t gear, double rpm) {
        car.drivetrain.gear = gear;
        car.engine.omega = Fixed(rpm / RPM_PER_RADIAN_S);
        steps();
        return colours();
    };

    // No model of the car yet: one colour however high the revs.
    const float second_shift = guide.shift_points[1];
    std::vector<Color> lit = drive(2, second_shift);
    ASSERT_FALSE(lit.empty());
    EXPECT_TRUE(std::ranges::all_of(lit, [&](Color c) { return c == GREEN; }));

    // The model built, as its build records its guide.
    client::session::CarNodes& model = game->session->own.car.emplace();
    model.mesh.shift_points = guide.shift_points;
    model.mesh.lamp_starts = guide.lamp_starts;
    model.mesh.limiter_rpm = guide.limiter_rpm;
    lit = drive(2, second_shift);
    EXPECT_TRUE(has(lit, RED)) << "at second gear's shift point";
    EXPECT_TRUE(has(lit, GREEN));
    lit = drive(2, second_shift - 600.0);
    EXPECT_FALSE(has(lit, RED)) << "below the last 500 rpm before the shift";
    lit = drive(gears, guide.limiter_rpm);
    EXPECT_FALSE(has(lit, RED)) << "the top gear has no shift point";
    EXPECT_TRUE(has(lit, AMBER)) << "its band before the limiter";

    // The frame's end reads the same guide: a shift down to second at its
    // shift point lights red at once.
    car.drivetrain.gear = 2;
    car.engine.omega = Fixed(second_shift / RPM_PER_RADIAN_S);
    game->hud_records.show_frame_tach(
        ui, WINDOW_720, car, client::app::tach_range(params, client::session::shown_car(*game->session)),
        game->settings);
    EXPECT_TRUE(has(colours(), RED));
}

TEST_F(HudUpdate, NothingChangedSendsNothing) {
    steps();
    const std::uint64_t before = game->hud_records.hud->messages_sent();
    steps(2);
    EXPECT_EQ(game->hud_records.hud->messages_sent(), before);
}

TEST_F(HudUpdate, LoadingShowsOnlyTheLoadingLine) {
    steps();
    game->state = GameState::Loading;
    game->now = 0.8;  // two dots
    steps();
    EXPECT_EQ(drawn("loading_map"), "Loading.. ");
    EXPECT_EQ(drawn("menu"), "");
    EXPECT_EQ(drawn("status"), "");
    EXPECT_FALSE(widget(game->hud_records.hud->cards[0]).visible);
    EXPECT_TRUE(widget(game->hud_records.hud->blackout).visible);
}

TEST_F(HudUpdate, TheLoadingCoverAndTheBackdropsLoadShowOnlyLoading) {
    game->now = 0.4;  // one dot
    struct Case {
        GameState state;
        std::uint8_t cover;
        bool backdrop_loading;
        bool loading;
    };
    const std::vector<Case> cases{
        {GameState::MainMenu, 0, false, false},   {GameState::MainMenu, 0, true, true},
        {GameState::Playing, 2, false, true},     {GameState::Playing, 0, true, false},
        {GameState::Handshaking, 0, false, true},
    };
    for (const Case& c : cases) {
        game->state = c.state;
        if (c.state == GameState::Playing) play().racing_ticks = 400;
        game->state = c.state;
        game->frame_records.settle_frames = c.cover;
        game->hud_records.backdrop_loading = c.backdrop_loading;
        steps();
        EXPECT_EQ(drawn("loading_map"), c.loading ? "Loading.  " : "") << int(c.state) << int(c.cover);
        EXPECT_EQ(widget(game->hud_records.hud->blackout).visible,
                  c.loading || c.state == GameState::MainMenu)
            << int(c.state) << int(c.cover);
        if (c.loading) {
            EXPECT_EQ(drawn("timer"), "");
        }
        game->session.reset();
    }
}

TEST_F(HudUpdate, ARunShowsItsTimeSpeedAndCountdown) {
    steps();
    game->state = GameState::Playing;
    game->session.emplace();
    game->session->run.emplace();
    game::race::RunState& run = *game->session->run;
    struct Case {
        game::race::Phase phase;
        std::uint64_t ticks;
        std::uint64_t racing_ticks;
        const char* timer;
        const char* countdown;
    };
    using game::race::Phase;
    const std::vector<Case> cases{
        {Phase::Countdown, 0, 0, "0:00.0", "2"},  // 1.2 s to go at 200 ticks a second
        {Phase::Countdown, 100, 0, "0:00.0", "1"},
        {Phase::Racing, 300, 60, "0:00.3", "GO"},
        {Phase::Racing, 13326, 13086, "1:05.4", ""},
    };
    for (const Case& c : cases) {
        run.phase = c.phase;
        run.ticks = c.ticks;
        run.racing_ticks = c.racing_ticks;
        steps();
        EXPECT_EQ(drawn("timer"), c.timer) << c.ticks;
        EXPECT_EQ(game->hud_records.hud->banners.at("countdown").current.text, c.countdown) << c.ticks;
    }
    run.phase = Phase::Finished;
    run.finish_time = game::race::RaceTime{654321};
    steps();
    EXPECT_EQ(drawn("timer"), game::race::format_time(game::race::RaceTime{654321}));
    EXPECT_EQ(game->hud_records.hud->banners.at("countdown").current.text, "FINISH");

    EXPECT_EQ(drawn("gear"), "N");
    EXPECT_EQ(drawn("speed"), "  0");
    EXPECT_EQ(drawn("speed_unit"), "km/h");
    EXPECT_EQ(drawn("rpm"), "air");  // a car that was never set on the ground
    EXPECT_EQ(drawn("menu"), "");
    EXPECT_FALSE(widget(game->hud_records.hud->cards[0]).visible);
    EXPECT_FALSE(widget(game->hud_records.hud->blackout).visible);
    EXPECT_TRUE(widget(game->hud_records.hud->lamps[0]).visible);

    // A split shows until its time, in red when slower.
    game->session->notices.split_text = "+0.412";
    game->session->notices.split_sign = 1;
    game->session->this_run.split_until = game->now + 2.0;
    steps();
    EXPECT_EQ(drawn("split"), "+0.412");
    game->now += 2.5;
    steps();
    EXPECT_EQ(drawn("split"), "");
}

TEST_F(HudUpdate, ARoomsCountdownShowsForTheStartOfItsCurrentRaceAndNotToASpectator) {
    steps();
    game::race::RunState& run = play();
    run.phase = game::race::Phase::Countdown;
    using game::wire::messages::RoomPhase;
    struct Case {
        const char* what;
        std::optional<RoomPhase> phase;
        std::optional<std::uint32_t> started;
        bool watching;
        const char* countdown;
    };
    const std::vector<Case> cases{
        {"solo", std::nullopt, std::nullopt, false, "2"},
        {"the room's race 4, the start armed for it", RoomPhase::Grid, 4, false, "2"},
        {"the room's race 4, the start of race 3", RoomPhase::Race, 3, false, ""},
        {"the room's race 4, no start followed yet", RoomPhase::Grid, std::nullopt, false, ""},
        {"the room in free drive", RoomPhase::FreeDrive, std::nullopt, false, "2"},
        {"watching the room", RoomPhase::Race, 4, true, ""},
    };
    for (const Case& c : cases) {
        in_room(c.phase, c.started);
        if (c.watching) {
            game->session->room.status = "You came after this race's grid";
        } else {
            game->session->room.status.reset();
        }
        steps();
        EXPECT_EQ(banner("countdown"), c.countdown) << c.what;
    }
}

TEST_F(HudUpdate, TheAwardBannerLineAndTheLinesItMoves) {
    steps();
    finished(7);
    game->now = 30.0;
    game->session->notices.text = "Saved";
    game->session->notices.until = 40.0;
    steps();
    EXPECT_EQ(banner("countdown"), "FINISH");
    EXPECT_EQ(banner("award"), "");
    // FINISH stands at the countdown's row; the notice, whose own place at
    // 210 would cross it in a window 720 high, stands clear of it.
    const Rect notice_alone = game->hud_records.hud->bounds(ui, "notice");
    const std::optional<Rect> finish = game->hud_records.hud->banners.at("countdown").block;
    ASSERT_TRUE(finish.has_value());
    EXPECT_FALSE(cross(notice_alone, *finish));
    EXPECT_FALSE(game->hud_records.hud->waiting("notice"));

    struct Case {
        std::optional<std::uint64_t> place;
        std::uint8_t medal;
        bool best;
        bool room_race;
        const char* banner;
        const char* line;
        const char* countdown;
    };
    const std::vector<Case> cases{
        {1, 3, true, false, "WORLD RECORD", "", ""},
        {3, 2, false, false, "SILVER MEDAL", "3RD IN THE WORLD", ""},
        {6, 0, true, false, "", "PERSONAL BEST", "FINISH"},
        {8, 3, true, true, "", "", "FINISH"},  // a room race drops the gold
        {1, 3, true, true, "WORLD RECORD", "", ""},
    };
    for (const Case& c : cases) {
        game->hud_records.finish = FinishResult{7, c.place, c.medal, c.best};
        in_room(c.room_race ? std::optional(game::wire::messages::RoomPhase::Race) : std::nullopt, 4);
        steps();
        EXPECT_EQ(banner("award"), c.banner) << c.banner << c.line;
        EXPECT_EQ(drawn("award_line"), c.line) << c.banner << c.line;
        EXPECT_EQ(banner("countdown"), c.countdown) << c.banner << c.line;
    }
    // With an award on show the notice moves under the award line.
    in_room(std::nullopt);
    game->hud_records.finish = FinishResult{7, 3, 2, false};
    steps();
    const float award_line = 0.3f * 720.0f + 116.96f;
    EXPECT_FLOAT_EQ(game->hud_records.hud->bounds(ui, "notice").y, award_line + 52.8f);

    // Another run number's result is no award of this run.
    game->hud_records.finish->run_number = 6;
    steps();
    EXPECT_EQ(banner("award"), "");
    EXPECT_EQ(drawn("award_line"), "");

    // The clock: FINISH and the award go once it has run for 10 s.
    game->hud_records.finish->run_number = 7;
    game->hud_records.award_clock = game->now - 10.5;
    steps();
    EXPECT_EQ(banner("award"), "");
    EXPECT_EQ(banner("countdown"), "");

    // F9's preview shows for 4 s over an expired award, then clears itself.
    game->hud_records.preview = AwardPreview{2, game->now};
    steps();
    EXPECT_EQ(banner("award"), "GOLD MEDAL");
    EXPECT_EQ(drawn("award_line"), "preview (F9)");
    game->now += 4.0;
    steps();
    EXPECT_EQ(banner("award"), "");
    EXPECT_FALSE(game->hud_records.preview.has_value());
}

TEST_F(HudUpdate, TheTimerHoldsAndTheStatusSaysAnUncheckedRun) {
    steps();
    game::race::RunState& run = finished(1);
    game->hud_records.held_time = game::race::RaceTime{654321};
    game->session->room.verification_failed = true;
    steps();
    EXPECT_EQ(drawn("timer"), "1:05.4");
    EXPECT_EQ(banner("countdown"), "") << "no FINISH over a held time";
    EXPECT_EQ(drawn("status"), "The server could not check this run, so it won't count.");
    run.phase = game::race::Phase::Countdown;
    steps();
    EXPECT_EQ(drawn("timer"), "0:00.0") << "before the start the held time waits";
}

TEST_F(HudUpdate, NoticesHintsAndTuningNameTheirKeys) {
    using client::settings::Action;
    steps();
    game::race::RunState& run = play();
    const std::string respawn = game->settings.hint_label(Action::Respawn, game->inputs.window.input_device);
    const std::string restart = game->settings.hint_label(Action::Restart, game->inputs.window.input_device);
    const std::string menu = game->settings.hint_label(Action::Menu, game->inputs.window.input_device);
    run.phase = game::race::Phase::Racing;
    run.car.position.x = game::sim::Fixed(10000.0);
    steps();
    EXPECT_EQ(drawn("notice"), "Off the map: " + respawn + " to respawn");
    EXPECT_EQ(drawn("hint"), "");
    run.phase = game::race::Phase::Finished;
    run.finish_time = game::race::RaceTime{123456};
    steps();
    EXPECT_EQ(drawn("notice"), "Off the map: " + restart + " to drive again");
    EXPECT_EQ(drawn("hint"), restart + " drive again, " + menu + " menu");
    // A notice the player was given goes on under it, in its own colour,
    // rather than wait behind it.
    game->session->notices.text = "Saved";
    game->session->notices.until = game->now + 5.0;
    game->session->notices.color = std::array<std::uint8_t, 4>{255, 255, 255, 255};
    steps();
    const std::string off = "Off the map: " + restart + " to drive again";
    EXPECT_EQ(drawn("notice"), off + "\nSaved");
    const auto& coloured = game->hud_records.hud->lines.at("notice").last_colored;
    ASSERT_TRUE(coloured.has_value());
    const std::vector<ColorRange>& runs = coloured->second;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].begin, off.size() + 1);
    EXPECT_EQ(runs[0].end, off.size() + 6);
    game->session->notices.until = game->now - 1.0;
    steps();
    EXPECT_EQ(drawn("notice"), off);
    // On a campaign track whose cup goes on, the key that takes the player on.
    game->session->identity.campaign_index = 0;
    ASSERT_TRUE(client::content::campaign::next_in_cup(0).has_value());
    steps();
    EXPECT_EQ(drawn("hint"), game->settings.hint_label(Action::NextTrack, game->inputs.window.input_device) +
                                 " next track, " + restart + " drive again, " + menu + " menu");
    game->session->identity.campaign_index.reset();

    // A recording watched off the map tells the watcher nothing about
    // driving: its car is not theirs, and the hint names the keys it takes.
    game->session->identity.watch_label = std::pair<std::string, game::race::RaceTime>{"Author ghost", {}};
    game->session_records.watch_replay = game::race::Replay{};
    for (const game::race::Phase phase : {game::race::Phase::Racing, game::race::Phase::Finished}) {
        run.phase = phase;
        steps();
        EXPECT_EQ(drawn("notice"), "")
            << (phase == game::race::Phase::Racing ? "while watched" : "at its end");
    }
    EXPECT_EQ(drawn("hint"), restart + " watch it again, " + menu + " menu");
    game->session_records.watch_replay.reset();
    game->session->identity.watch_label.reset();

    // Back on the map the shifting hint is due, but never for a spectator.
    run.car.position.x = game::sim::Fixed(0.0);
    game->hud_records.shift_hint = 1;
    steps();
    EXPECT_EQ(drawn("notice").substr(0, 26), "MANUAL SHIFTING ONLY, use ");
    game->hud_records.solo_rules = true;
    steps();
    EXPECT_EQ(drawn("notice"), "");
    game->hud_records.solo_rules = false;
    game->session->room.status = "Watching";
    steps();
    EXPECT_EQ(drawn("notice"), "");
    game->session->room.status.reset();
    game->hud_records.shift_hint = 0;

    // One sound knob off its stock value.
    game->sound.sound_tune.slip_full += 1.0f;
    steps();
    EXPECT_EQ(drawn("tuning"), "TUNING   1 sound knobs changed   " +
                                   game->settings.key_label(Action::TunePanel) + " for the panel");
    game->sound.sound_tune = {};
    steps();
    EXPECT_EQ(drawn("tuning"), "");
}

// The room server's own notice shows on the notice line for its six
// seconds, after the session's own notice; the chat keeps its line.
TEST_F(HudUpdate, TheServersNoticeShowsOnTheNoticeLineForSixSeconds) {
    steps();
    play();
    game->now = 100.0;
    client::net::on_chat(
        game->room_link.room,
        game::wire::messages::ServerMessage::Chat{game::wire::PlayerId{client::net::SERVER_SENDER},
                                                  "Server restarts\nin 5 minutes"},
        game->settings.muted, game->now);
    steps();
    EXPECT_EQ(drawn("notice"), "Server restarts in 5 minutes");
    game->session->notices.text = "The session's own";
    game->session->notices.until = 103.0;
    steps();
    EXPECT_EQ(drawn("notice"), "The session's own") << "the session's notice comes first";
    game->now = 105.9;
    steps();
    EXPECT_EQ(drawn("notice"), "Server restarts in 5 minutes");
    game->now = 106.0;
    steps();
    EXPECT_EQ(drawn("notice"), "") << "gone six seconds after it came";
}

TEST_F(HudUpdate, ChatShowsByItsSettingAndTheOpenInputShowsTheNewest) {
    steps();
    game::race::RunState& run = play();
    game->now = 100.0;
    game->room_link.room.chat = {{88.0, common::ShownText::cut("Ana: old")},
                                 {88.1, common::ShownText::cut("Bo: hi")}};
    struct Case {
        const char* setting;
        game::race::Phase phase;
        const char* chat;
    };
    const std::vector<Case> cases{
        {"always", game::race::Phase::Racing, "Bo: hi"},
        {"off", game::race::Phase::Countdown, ""},
        {"when not racing", game::race::Phase::Racing, ""},
        {"when not racing", game::race::Phase::Countdown, "Bo: hi"},
    };
    for (const Case& c : cases) {
        game->settings.chat_shown = c.setting;
        run.phase = c.phase;
        run.finish_time = game::race::RaceTime{1};
        steps();
        EXPECT_EQ(drawn("chat"), c.chat) << c.setting;
    }
    game->settings.chat_shown = "off";
    game->inputs.window.chat_draft = "gg";
    steps();
    EXPECT_EQ(drawn("chat"), "Ana: old\nBo: hi\n> gg_") << "an open input shows chat even when it is off";
}

TEST_F(HudUpdate, TheMedalTableStandsLeftOfItsTimes) {
    steps();
    play();
    game->session->identity.medals =
        std::array<game::race::RaceTime, 4>{game::race::RaceTime{400000}, game::race::RaceTime{450000},
                                            game::race::RaceTime{500000}, game::race::RaceTime{600000}};
    game->hud_records.board = {{common::ShownText::cut("Ana"), "", game::race::RaceTime{398765}},
                               {common::ShownText::cut("Bo"), "", game::race::RaceTime{412345}}};
    steps();
    // A coloured text keeps its empty row as one blank.
    EXPECT_EQ(drawn("medals"), "1  Ana\n2  Bo\n \nAUTHOR\nGOLD\nSILVER\nBRONZE\nPB");
    EXPECT_EQ(drawn("medal_times"),
              "0:39.8765\n0:41.2345\n \n0:40.0000\n0:45.0000\n0:50.0000\n1:00.0000\n-:--.----");
    game->session->identity.track_title = common::ShownText::cut("test_loop");
    steps();
    EXPECT_EQ(drawn("map"), "test_loop");
    const Rect labels = game->hud_records.hud->bounds(ui, "medals");
    const Rect times = game->hud_records.hud->bounds(ui, "medal_times");
    // The times stand at the room of the widest with a tick after it, so
    // a tick that comes with a finish moves neither column.
    EXPECT_NEAR(times.x, WINDOW_720.x - 24.0f - game->hud_records.hud->medal_times_room(), 1.0f);
    EXPECT_LE(times.x + times.width, WINDOW_720.x - 24.0f);
    EXPECT_NEAR(labels.x + labels.width, times.x - 14.0f, 1.0f);
}

TEST_F(HudUpdate, ASpectatorLosesTheOwnCarsLines) {
    steps();
    game::race::RunState& run = play();
    run.phase = game::race::Phase::Racing;
    run.racing_ticks = 1000;
    run.effects.turbo_left = 300;  // a turbo of 2 s, 1.5 s left
    run.effects.turbo_total = 400;
    game->session->notices.split_text = "-0.100";
    game->session->this_run.split_until = game->now + 5.0;
    steps();
    game->now += 1.0;  // the turbo's meter faded in
    steps();
    EXPECT_EQ(drawn("timer"), "0:05.0");
    EXPECT_EQ(drawn("speed"), "  0");
    const MeterRow& meter = game->hud_records.hud->meter_rows[0];
    ASSERT_TRUE(widget(meter.bars[1]).visible);
    ASSERT_TRUE(widget(meter.label.text).visible);
    game->session->room.status = "Knocked out in round 2";
    game->now += 0.1;
    steps();
    // Every line the table empties for a spectator, whatever the step filled.
    for (const LineSpec& spec : line_table())
        EXPECT_TRUE(spec.spectating == Spectating::Shown || drawn(spec.name).empty())
            << spec.name << " shows " << drawn(spec.name);
    EXPECT_FALSE(widget(game->hud_records.hud->lamps[0]).visible);
    // The own car's turbo meter goes with its effect line: no bar, no name,
    // no seconds left, while its run still has the turbo.
    for (WidgetHandle bar : meter.bars) EXPECT_FALSE(widget(bar).visible);
    EXPECT_FALSE(widget(meter.label.text).visible);
    EXPECT_FALSE(widget(meter.value.text).visible);
    game->now += 0.5;  // longer than a meter's fade
    steps();
    for (WidgetHandle bar : meter.bars) EXPECT_FALSE(widget(bar).visible);
    EXPECT_FALSE(widget(meter.value.text).visible);
    // Waiting on the own finish keeps the timer and the split.
    game->session->room.status = "Waiting for the others to finish";
    steps();
    EXPECT_EQ(drawn("timer"), "0:05.0");
    EXPECT_EQ(drawn("split"), "-0.100");
    EXPECT_EQ(drawn("rpm"), "");
}

TEST_F(HudUpdate, TheCameraSaysHowToFlyAndHowToComeBack) {
    using client::settings::Action;
    using namespace client::session::camera;
    steps();
    game::race::RunState& run = play();
    const auto key = [&](Action a) { return game->settings.hint_label(a, game->inputs.window.input_device); };
    struct Case {
        std::optional<std::uint32_t> view;
        bool finished;
        std::string hint;
    };
    const std::vector<Case> cases{
        {VIEW_FREE, false,
         "Free camera: " + key(Action::Throttle) + " " + key(Action::SteerLeft) + " " + key(Action::Brake) +
             " " + key(Action::SteerRight) + " to fly, " + key(Action::ShiftDown) + " and " +
             key(Action::ShiftUp) + " up and down, " + key(Action::FreeCameraFast) +
             " for speed, hold a mouse button to look\n" + key(Action::FreeCamera) + " returns to the car"},
        {VIEW_AERIAL, false, "Press any key to drive, " + key(Action::FreeCamera) + " for the free camera"},
        {VIEW_AERIAL, true,
         key(Action::Restart) + " drive again, any other key returns to the car, " + key(Action::FreeCamera) +
             " for the free camera"},
        {VIEW_CAR, true, key(Action::Restart) + " drive again, " + key(Action::Menu) + " menu"},
        {VIEW_CAR, false, ""},
        {std::nullopt, true, ""},  // no camera rig yet: no help
    };
    for (const Case& c : cases) {
        if (c.view) {
            game->session->drawing.aerial_view.emplace();
            game->session->drawing.aerial_view->view = *c.view;
        } else {
            game->session->drawing.aerial_view.reset();
        }
        run.phase = c.finished ? game::race::Phase::Finished : game::race::Phase::Racing;
        run.finish_time = game::race::RaceTime{100000};
        steps();
        EXPECT_EQ(drawn("hint"), c.hint) << c.view.value_or(9) << c.finished;
    }
}

namespace {
game::wire::messages::Standings room_of(std::size_t drivers) {
    game::wire::messages::Standings standings;
    for (std::size_t i = 0; i < drivers; ++i) {
        game::wire::messages::StandingRow row;
        row.player = {static_cast<std::uint32_t>(i + 10)};
        row.name = "Driver " + std::to_string(100 + i).substr(1);
        row.status.kind = game::wire::messages::DriverStatus::Kind::Driving;
        standings.rows.push_back(row);
    }
    return standings;
}
}  // namespace

TEST_F(HudUpdate, TheScoreboardShowsInARoomsResultsWithTheRowsThatFit) {
    steps();
    play();
    ASSERT_NO_FATAL_FAILURE(link_to_a_room());
    game->hud_records.standings = room_of(40);
    steps();
    EXPECT_EQ(drawn("tab"), "") << "the scoreboard waits for the results or its key";
    EXPECT_FALSE(widget(game->hud_records.hud->dim).visible);

    in_room(game::wire::messages::RoomPhase::Results, 4);
    steps();
    const std::string tab = drawn("tab");
    // 720 pixels at scale 1 hold 14 rows of drivers.
    EXPECT_NE(tab.find("Driver 13"), std::string::npos) << tab;
    EXPECT_EQ(tab.find("Driver 14"), std::string::npos) << tab;
    EXPECT_NE(tab.find("Up and Down pick a driver, "), std::string::npos) << tab;
    EXPECT_TRUE(widget(game->hud_records.hud->dim).visible);
    EXPECT_FLOAT_EQ(game->hud_records.hud->bounds(ui, "tab").y, 60.0f);
    EXPECT_LE(game->hud_records.hud->tab_factor, 1.0f);
    const std::uint64_t settled = game->hud_records.hud->messages_sent();
    steps(2);
    EXPECT_EQ(game->hud_records.hud->messages_sent(), settled) << "an unchanged scoreboard sends nothing";

    // Held open by its key outside the results.
    in_room(game::wire::messages::RoomPhase::Grid);
    game->inputs.pad_keep.leaderboard_held = true;
    steps();
    EXPECT_NE(drawn("tab").find("Driver 00"), std::string::npos);
    game->inputs.pad_keep.leaderboard_held = false;
    steps();
    EXPECT_EQ(drawn("tab"), "");
    EXPECT_FALSE(widget(game->hud_records.hud->dim).visible);
}

// The scoreboard fitted to a window narrower than its table keeps its
// fitted size through every screen drawn at the menu's own scale: the menu
// opened and closed (Escape twice) and the loading screen of a room's next
// track, where the HUD's lines were sized afresh.
TEST_F(HudUpdate, TheScoreboardKeepsItsFittedSizeAfterTheMenuAndANewTrack) {
    for (const float size : {1.0f, 2.0f})
    for (const glm::vec2 window : {glm::vec2{640, 360}, glm::vec2{960, 540}, glm::vec2{960, 600}}) {
        SCOPED_TRACE(window.x);
        SCOPED_TRACE(size);
        game->settings.hud_scale = size;
        game->inputs.window.screen_size = window;
        ui.update(window, 0.0f);
        steps();
        play();
        ASSERT_NO_FATAL_FAILURE(link_to_a_room());
        // A teams room's table, the widest of them.
        game->hud_records.standings = room_of(12);
        game->hud_records.standings->mode = 2;
        in_room(game::wire::messages::RoomPhase::Results, 4);
        steps();
        const Rect fitted = game->hud_records.hud->bounds(ui, "tab");
        ASSERT_GT(fitted.width, 0.0f);
        ASSERT_LT(game->hud_records.hud->tab_factor, 1.0f) << "the cup table is wider than the window";
        EXPECT_GE(fitted.x, 0.0f);
        EXPECT_LE(fitted.x + fitted.width, window.x);
        const auto expect_fitted = [&](const char* after) {
            const Rect now = game->hud_records.hud->bounds(ui, "tab");
            EXPECT_NEAR(now.width, fitted.width, 0.5f) << after;
            EXPECT_NEAR(now.height, fitted.height, 0.5f) << after;
            EXPECT_GE(now.x, 0.0f) << after;
            EXPECT_LE(now.x + now.width, window.x) << after;
        };
        // Escape opens the menu over the room's results, Escape again closes it.
        game->state = GameState::MainMenu;
        steps();
        EXPECT_NE(game->hud_records.hud->scale, hud_scale(window, size)) << "the menu has a scale of its own";
        game->state = GameState::Playing;
        steps();
        expect_fitted("the menu opened and closed");
        steps(5);
        expect_fitted("steps later");
        // The room moves to a new track: its loading screen, then play again.
        game->state = GameState::Loading;
        steps();
        game->state = GameState::Playing;
        steps();
        expect_fitted("a new track");
        game->session.reset();
        game->state = GameState::MainMenu;
        steps();
    }
}

// Held during a run, the scoreboard hides what its table crosses (the
// timer, the checkpoints, the medal table) at every window size, and gives
// it back unchanged once it goes; what stands clear of it stays shown.
TEST_F(HudUpdate, TheScoreboardHidesTheLinesItsTableCrosses) {
    steps();
    game::race::RunState& run = play();
    run.phase = game::race::Phase::Racing;
    run.ticks = 13326;
    run.racing_ticks = 13086;
    auto track = std::make_shared<game::track::Track>();
    track->checkpoints.resize(3);
    game->session->track = track;
    run.passed.assign(3, false);
    game->session->identity.medals =
        std::array<game::race::RaceTime, 4>{game::race::RaceTime{400000}, game::race::RaceTime{450000},
                                            game::race::RaceTime{500000}, game::race::RaceTime{600000}};
    ASSERT_NO_FATAL_FAILURE(link_to_a_room());
    in_room(game::wire::messages::RoomPhase::Race, 4);
    const Hud& hud = *game->hud_records.hud;
    const auto at = [&](glm::vec2 window, int n = 3) {
        game->inputs.window.screen_size = window;
        for (int i = 0; i < n; ++i) {
            client::app::hud_steps::update_hud(*game, ui);
            ui.update(window, 1.0f / 60.0f);
        }
    };
    // Seen: a line that waits is laid out at no opacity.
    const auto seen = [&](const kelvane_ui::Widget& w) { return w.visible && !(w.opacity && *w.opacity <= 0.0f); };
    const auto shown = [&](std::string_view name) { return seen(widget(hud.lines.at(std::string(name)).text)); };
    const auto overlap = [](const Rect& a, const Rect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };

    struct Case {
        glm::vec2 window;
        std::size_t drivers;
        std::vector<std::string_view> clear;  // lines that stand clear of the table and stay shown
    };
    const std::vector<Case> cases{
        {WINDOW_720, 40, {}},
        {{640, 360}, 40, {}},
        {WINDOW_720, 3, {"gear", "speed", "speed_unit"}},
    };
    for (const Case& c : cases) {
        const std::string size = std::to_string(int(c.window.x)) + "x" + std::to_string(int(c.window.y));
        game->hud_records.standings = room_of(c.drivers);
        game->inputs.pad_keep.leaderboard_held = false;
        at(c.window);
        std::map<std::string, std::string, std::less<>> before;
        for (std::string_view name : {"timer", "checkpoints", "medals", "medal_times", "gear", "speed"}) {
            ASSERT_TRUE(shown(name)) << name << " shows in the run at " << size;
            before[std::string(name)] = drawn(name);
        }
        EXPECT_EQ(drawn("checkpoints"), "Checkpoint 0/3");

        game->inputs.pad_keep.leaderboard_held = true;
        at(c.window);
        ASSERT_NE(drawn("tab").find("Driver 00"), std::string::npos) << size;
        const Rect table = hud.bounds(ui, "tab");
        ASSERT_GT(table.width, 0.0f);
        EXPECT_TRUE(widget(hud.dim).visible);
        EXPECT_TRUE(shown("tab"));
        for (const auto& [name, line] : hud.lines) {
            if (name == "tab" || !seen(widget(line.text))) continue;
            EXPECT_FALSE(overlap(hud.bounds(ui, name), table))
                << name << " shows through the table at " << size;
        }
        EXPECT_FALSE(shown("timer")) << size;
        EXPECT_FALSE(shown("checkpoints")) << size;
        EXPECT_EQ(shown("medals"), shown("medal_times")) << "the medal table goes whole at " << size;
        for (std::string_view name : c.clear) EXPECT_TRUE(shown(name)) << name << " stands clear at " << size;
        const std::uint64_t settled = hud.messages_sent();
        at(c.window, 2);
        EXPECT_EQ(hud.messages_sent(), settled)
            << "a held scoreboard over a still run sends nothing at " << size;

        game->inputs.pad_keep.leaderboard_held = false;
        at(c.window);
        EXPECT_EQ(drawn("tab"), "");
        for (const auto& [name, text] : before) {
            EXPECT_TRUE(shown(name)) << name << " comes back at " << size;
            EXPECT_EQ(drawn(name), text) << name << " comes back unchanged at " << size;
        }
    }
}

// The start's countdown under a held scoreboard runs on unseen and shows
// again, on its count, once the key is let go.
TEST_F(HudUpdate, TheScoreboardHidesTheCountdownItsTableCrosses) {
    steps();
    game::race::RunState& run = play();
    run.phase = game::race::Phase::Countdown;
    ASSERT_NO_FATAL_FAILURE(link_to_a_room());
    game->hud_records.standings = room_of(40);
    in_room(game::wire::messages::RoomPhase::Grid, 4);
    const Hud& hud = *game->hud_records.hud;
    const Banner& countdown = hud.banners.at("countdown");
    const auto lit = [&] {
        return std::ranges::count_if(countdown.slots[1].art,
                                     [&](WidgetHandle w) { return widget(w).visible; });
    };
    steps();
    game->now += 0.5;  // the count has come in
    steps();
    ASSERT_EQ(banner("countdown"), "2");
    ASSERT_GT(lit(), 0) << "the count shows";
    game->inputs.pad_keep.leaderboard_held = true;
    steps();
    ASSERT_NE(drawn("tab"), "");
    EXPECT_EQ(lit(), 0) << "the count is hidden under the table";
    EXPECT_EQ(banner("countdown"), "2") << "and goes on";
    game->inputs.pad_keep.leaderboard_held = false;
    steps();
    EXPECT_EQ(banner("countdown"), "2");
    EXPECT_GT(lit(), 0) << "the count shows again";
}

// An effect's meter, drawn afresh every step, stays hidden under a held
// scoreboard and shows its bars, name and seconds again once it goes.
TEST_F(HudUpdate, TheScoreboardHidesTheEffectMetersItsTableCrosses) {
    steps();
    game::race::RunState& run = play();
    run.phase = game::race::Phase::Racing;
    run.racing_ticks = 1000;
    run.effects.turbo_left = 300;  // a turbo of 2 s, 1.5 s left
    run.effects.turbo_total = 400;
    ASSERT_NO_FATAL_FAILURE(link_to_a_room());
    game->hud_records.standings = room_of(40);
    in_room(game::wire::messages::RoomPhase::Race, 4);
    steps();
    game->now += 1.0;  // the turbo's meter faded in
    steps();
    const MeterRow& meter = game->hud_records.hud->meter_rows[0];
    const auto row_shown = [&] {
        return widget(meter.bars[0]).visible && widget(meter.bars[1]).visible &&
               widget(meter.label.text).visible && widget(meter.value.text).visible;
    };
    ASSERT_TRUE(row_shown());
    const std::string label = drawn_text(meter.label.text);
    game->inputs.pad_keep.leaderboard_held = true;
    for (int held = 0; held < 3; ++held) {
        game->now += 0.05;
        steps();
        for (WidgetHandle bar : meter.bars) EXPECT_FALSE(widget(bar).visible) << held;
        EXPECT_FALSE(widget(meter.label.text).visible) << held;
        EXPECT_FALSE(widget(meter.value.text).visible) << held;
    }
    game->inputs.pad_keep.leaderboard_held = false;
    steps();
    EXPECT_TRUE(row_shown());
    EXPECT_EQ(drawn_text(meter.label.text), label);
}

TEST_F(HudUpdate, ASpectatorSeesWhomTheyWatch) {
    using client::settings::Action;
    steps();
    play();
    const auto key = [&](Action a) { return game->settings.hint_label(a, game->inputs.window.input_device); };
    game->hud_records.standings = room_of(3);
    steps();
    EXPECT_EQ(drawn("spectate"), "") << "nobody spectates yet";
    game->session->room.status = "Watching";
    game->session->room.watched = 12;
    steps();
    EXPECT_EQ(drawn("spectate"), "Watching, watching Driver 02 in 3rd place\n" + key(Action::ShiftUp) +
                                     " next driver, " + key(Action::ShiftDown) + " the one before, " +
                                     key(Action::FreeCamera) + " free camera, " + key(Action::Menu) +
                                     " menu to leave");
    EXPECT_FLOAT_EQ(game->hud_records.hud->bounds(ui, "spectate").y, WINDOW_720.y - 230.0f)
        << "230 above the bottom";
    game->hud_records.standings.reset();
    steps();
    EXPECT_EQ(drawn("spectate"), "Watching, nobody is racing now\n" + key(Action::FreeCamera) +
                                     " free camera, " + key(Action::Menu) + " menu to leave");
}

// A driver muted from the scoreboard is muted by the name the room sent,
// whatever it holds: their chat is dropped, the scoreboard marks them, the
// saved list mutes them after a restart too, and what the screen shows of
// the name is its cut.
TEST_F(HudUpdate, ADriverMutedFromTheScoreboardIsMutedByTheNameTheRoomSent) {
    namespace wm = game::wire::messages;
    using client::settings::Action;
    using game::wire::PlayerId;
    struct Case {
        std::string what;
        std::string name;     // as the room sends it
        std::string entry;    // what the muted list keeps
        std::string cell;     // the scoreboard's name cell
        std::string watched;  // the name on the spectate line
    };
    const std::string long_name = "Long" + std::string(296, 'g');
    const std::vector<Case> cases{
        {"a plain name", "Ada", "Ada", "Ada", "Ada"},
        {"a control character", "Bo\x1b[31m\tred", "Bo\x1b[31m\tred", "Bo [31m red", "Bo [31m red"},
        // The settings file is UTF-8 text: broken bytes are kept as U+FFFD.
        {"broken UTF-8", "Cy\xff\xfeZ", "Cy\uFFFD\uFFFDZ", "Cy\uFFFD\uFFFDZ", "Cy\uFFFD\uFFFDZ"},
        {"300 characters", long_name, long_name, "Long" + std::string(17, 'g') + "\u2026",
         "Long" + std::string(19, 'g') + "\u2026"},
    };
    const auto listed = [](std::uint32_t id, const std::string& name) {
        wm::PlayerInfo info;
        info.id = PlayerId{id};
        info.name = name;
        return wm::server::PlayerJoined{info};
    };
    const auto row = [](std::uint32_t id, const std::string& name) {
        wm::StandingRow r;
        r.player = PlayerId{id};
        r.name = name;
        r.status.kind = wm::DriverStatus::Kind::Driving;
        return r;
    };
    const auto line_marked = [](const std::string& text, char mark) {
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            if (text[at] == mark) return text.substr(at, end - at);
            at = end + 1;
        }
        return std::string();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client::testing::LogLines log;
        steps();
        play();
        ASSERT_NO_FATAL_FAILURE(link_to_a_room());
        in_room(wm::RoomPhase::Results);
        game->settings.muted.clear();
        client::net::RoomRecords& room = game->room_link.room;
        room.players.clear();
        room.chat.clear();
        room.own_id = PlayerId{1};
        client::net::on_player_joined(room, listed(1, "Me"), game->now);
        client::net::on_player_joined(room, listed(7, c.name), game->now);
        wm::Standings standings;
        standings.rows = {row(1, "Me"), row(7, c.name)};
        client::net::on_standings(room, game->sound.voice, wm::RoomPhase::Results, game->now,
                                  game->hud_records.standings, standings);
        EXPECT_EQ(game->hud_records.standings->rows[1].name, c.name) << "the row keeps the name as sent";
        const auto chat_heard = [&](std::string_view text) {
            const std::size_t before = room.chat.size();
            client::net::on_chat(room, {PlayerId{7}, std::string(text)}, game->settings.muted, game->now);
            return room.chat.size() > before;
        };
        EXPECT_TRUE(chat_heard("before"));

        // Picked on the scoreboard of the room's results, then the Mute key.
        game->menus.tab_view.pick = 1;
        const auto press_mute = [&] {
            game->inputs.input.press_action(Action::Mute);
            if (game->inputs.play_keys(&game->session->this_run, client::session::view_of(game->session),
                                       game->hud_records, game->menus.tab_view, room.own_id, game->settings))
                game->saving.changed(game->settings, game->menus.status_line, game->now);
        };
        press_mute();
        EXPECT_EQ(game->settings.muted, std::vector<std::string>{c.entry});
        EXPECT_FALSE(chat_heard("muted"));
        const auto muted_line = std::find_if(log.lines.begin(), log.lines.end(),
                                             [](const std::string& l) { return l.ends_with(" is muted"); });
        ASSERT_NE(muted_line, log.lines.end());
        EXPECT_EQ(muted_line->find_first_of("\x1b\t\xff"), std::string::npos) << *muted_line;

        // The scoreboard shows the cut name on the picked line and marks it.
        const auto scoreboard_marks = [&] {
            steps();
            const std::string tab = drawn("tab");
            EXPECT_TRUE(common::is_utf8(tab));
            EXPECT_EQ(tab.find('\x1b'), std::string::npos) << tab;
            const std::string picked = line_marked(tab, '*');
            EXPECT_TRUE(picked.starts_with("*   2  " + c.cell + " ")) << picked;
            EXPECT_FALSE(line_marked(tab, '>').ends_with("muted")) << tab;
            return picked.ends_with("  muted");
        };
        EXPECT_TRUE(scoreboard_marks());

        // Watching them shows the cut name too.
        game->session->room.status = "Watching";
        game->session->room.watched = 7;
        steps();
        const std::string spectate = drawn("spectate");
        EXPECT_TRUE(spectate.starts_with("Watching, watching " + c.watched + " in 2nd place\n")) << spectate;
        game->session->room.status.reset();
        game->session->room.watched.reset();

        // Saved and read again at the next start, the list mutes them still.
        ASSERT_TRUE(game->settings.save_to(home.settings()));
        game->settings = client::settings::GameSettings::load_from(home.settings());
        EXPECT_FALSE(std::filesystem::exists(home.settings() / "settings.json.bad"))
            << "the saved file reads back whole";
        EXPECT_EQ(game->settings.muted, std::vector<std::string>{c.entry});
        EXPECT_FALSE(chat_heard("after a restart"));
        EXPECT_TRUE(scoreboard_marks());

        // A second press unmutes them.
        press_mute();
        EXPECT_TRUE(game->settings.muted.empty());
        EXPECT_TRUE(chat_heard("unmuted"));
        EXPECT_FALSE(scoreboard_marks());
    }
}

TEST_F(HudUpdate, SideLinesDebugAssistsAndCircuit) {
    steps();
    game::race::RunState& run = finished(7);
    EXPECT_EQ(drawn("debug"), "");
    game->inputs.pad_keep.debug_overlay = true;
    steps();
    const std::string debug = drawn("debug");
    EXPECT_EQ(debug.substr(0, 6), "frame ");
    EXPECT_NE(debug.find("\ntick 2240  run 7  acked lag 0  ping 0 ms  players 0  net in 0 KB out 0 KB\n"),
              std::string::npos)
        << debug;
    EXPECT_NE(debug.find("\nw3 "), std::string::npos);
    EXPECT_FLOAT_EQ(game->hud_records.hud->bounds(ui, "debug").x, 24.0f);
    EXPECT_FLOAT_EQ(game->hud_records.hud->bounds(ui, "debug").y, 24.0f);
    game->inputs.pad_keep.debug_overlay = false;

    // A watched replay tells how it was driven.
    game::race::Replay replay;
    replay.assists.push_back({});
    game->session_records.watch_replay = replay;
    steps();
    EXPECT_EQ(drawn("assists").substr(0, 13), "Throttle cap ");
    game->session_records.watch_replay.reset();
    steps();
    EXPECT_EQ(drawn("assists"), "");

    // The circuit of the day at the right edge, the medal table under it.
    game->session->identity.medals =
        std::array<game::race::RaceTime, 4>{game::race::RaceTime{400000}, game::race::RaceTime{450000},
                                            game::race::RaceTime{500000}, game::race::RaceTime{600000}};
    steps();
    EXPECT_FLOAT_EQ(game->hud_records.hud->bounds(ui, "medals").y, 56.0f);
    // Only a room's track that came with the circuit shows it, marking the
    // track on now.
    game->room_link.room.notes = client::net::shown_notes({"0001", "0002", "0003"});
    game->session->identity.track_path = "data/maps/campaign/0002/map.glb";
    steps();
    EXPECT_EQ(drawn("circuit"), "");
    EXPECT_FALSE(game->hud_records.circuit.has_value());
    game->session->room.room_track_kind = 1;
    steps();
    ASSERT_TRUE(game->hud_records.circuit.has_value());
    EXPECT_EQ(game->hud_records.circuit->current, std::optional<std::string>("0002"));
    const std::string circuit = drawn("circuit");
    EXPECT_EQ(std::ranges::count(circuit, '\n'), 3) << circuit;
    EXPECT_NE(circuit.find("\n> "), std::string::npos) << circuit;
    const Rect block = game->hud_records.hud->bounds(ui, "circuit");
    EXPECT_NEAR(block.x + block.width, WINDOW_720.x - 24.0f, 1.0f);
    EXPECT_NEAR(game->hud_records.hud->bounds(ui, "medals").y, block.y + block.height + 18.0f, 0.01f);
    (void)run;
}

TEST_F(HudUpdate, TheAnnouncerSpeaksInTheBannerOrTheNotice) {
    steps();
    game::race::RunState& run = play();
    run.phase = game::race::Phase::Racing;
    run.racing_ticks = 1000;  // past GO: the banner is free
    game->hud_records.voice = client::hud::VoiceShown{2, "Welcome back", "Welcome back to Velarkin"};
    steps();
    EXPECT_EQ(banner("countdown"), "WELCOME BACK");
    EXPECT_EQ(drawn("notice"), "");
    run.racing_ticks = 100;
    steps();
    EXPECT_EQ(banner("countdown"), "GO") << "the countdown keeps its banner";
    game->hud_records.voice = client::hud::VoiceShown{3, "New", "New world record"};
    game->session->notices.text = "a timed notice";
    game->session->notices.until = game->now + 5.0;
    steps();
    EXPECT_EQ(drawn("notice"), "New world record\na timed notice")
        << "the announcer's words come before a timed notice, which is not hidden by them";
    game->hud_records.voice.reset();
    steps();
    EXPECT_EQ(drawn("notice"), "a timed notice");
}

TEST_F(HudUpdate, TheFinishTableStandsOnItsCardInPlaceOfTheHint) {
    using client::settings::Action;
    steps();
    finished(3);
    const std::string restart = game->settings.hint_label(Action::Restart, game->inputs.window.input_device);
    steps();
    EXPECT_EQ(drawn("hint").substr(0, restart.size()), restart);
    EXPECT_FALSE(widget(game->hud_records.hud->cards[1]).visible);

    // A watched campaign run's menu, drawn for the keyboard.
    game->menus.finish_menu = client::menu::finish_menu::FinishMenu::for_watch(
        0, client::menu::finish_menu::RatingState::NotRated, static_cast<float>(game->now));
    const MenuLook page =
        client::hud::menu_look(client::menu::finish_menu::FinishMenu(*game->menus.finish_menu).look(false));
    // The thumbs are drawn as pictures of their own, out of the text.
    const auto shows_menu = [&] {
        const std::string text = drawn("finish");
        return text.starts_with("END OF THE REPLAY") && text.find("> Watch it again") != std::string::npos;
    };
    steps();
    EXPECT_TRUE(shows_menu()) << drawn("finish");
    EXPECT_EQ(drawn("hint"), "") << "the table says what the hint would";
    EXPECT_TRUE(widget(game->hud_records.hud->cards[1]).visible);
    EXPECT_EQ(game->hud_records.hud->finish_columns,
              count_characters(page.text.substr(0, page.text.find('\n'))))
        << "every line at the menu's one width";
    const Rect table = game->hud_records.hud->bounds(ui, "finish");
    EXPECT_NEAR(table.x + table.width / 2.0f, WINDOW_720.x / 2.0f, 1.0f) << "centred";
    steps(1);  // the card, fitted above the tachometer, settles a step later
    const std::uint64_t settled = game->hud_records.hud->messages_sent();
    steps(2);
    EXPECT_EQ(game->hud_records.hud->messages_sent(), settled) << "an unchanged page sends nothing";

    // A chat line being typed takes the keys: the table steps aside.
    game->inputs.window.chat_draft = "gg";
    steps();
    EXPECT_EQ(drawn("finish"), "");
    game->inputs.window.chat_draft.reset();
    steps();
    EXPECT_TRUE(shows_menu());

    game->menus.finish_menu.reset();
    steps();
    EXPECT_EQ(drawn("finish"), "");
    EXPECT_FALSE(widget(game->hud_records.hud->cards[1]).visible);
    EXPECT_EQ(drawn("hint").substr(0, restart.size()), restart);
    for (const std::optional<std::string>& layer : game->hud_records.hud->styled.at("finish").sent_layers)
        EXPECT_TRUE(!layer || layer->empty()) << "a page gone leaves no row behind";
}

}  // namespace
}  // namespace client::hud
