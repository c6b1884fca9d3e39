// The race HUD as the game fills and places it, on a real GL context (a
// private Xvfb with Mesa), against client/tests/golden/hud_race.png:
//   test_loop 3 s into a run driven with the throttle key held, at 1280 ×
//   720 on a fixed clock: the running time "0:03.0" centred at the top with
//   the checkpoint count under it, and at the bottom left the 24-lamp dial
//   lit green up the rev band round the gear, with the speed, "km/h" and the
//   surface under the car stacked right of it, and the small car seen from
//   above with its four tyres green (gripping well); nothing in the middle
//   (no countdown any more, no finish card).
// and against client/tests/golden/hud_chat_long_rows.png:
//   test_loop before the start at 1280 × 720 with a chat line of 2,000
//   letters W, the widest, from the room and then "#8: hi": the chat at the
//   left, the long line cut to 200 characters and broken into five rows of
//   at most 48 letters ("#7: WWW…", the last row ending in an ellipsis), the
//   rows' right edge short of the window's, and under them "#8: hi" just
//   above the dial, the speed and the small car at the bottom left.
// and against client/tests/golden/hud_notice_long_rows.png and
// hud_spectate_long_name.png:
//   test_loop before the start at 1280 × 720: a notice of 2,000 letters W cut
//   to 200 characters and broken into four centred rows of at most 56
//   letters under the timer and the checkpoint count, the last row ending in
//   an ellipsis, every row inside the window; then, spectating, the
//   spectate line near the bottom with a driver named by 2,000 letters W:
//   "Watching, watching " and 23 W and an ellipsis " in 1st place", the
//   keys' line under it, both rows inside the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "client/app/game.hpp"

#include "common/tests/support/own_text.hpp"
#include "client/app/hud_in_game.hpp"
#include "client/hud/update.hpp"
#include "client/net/messages.hpp"
#include "client/net/room_messages.hpp"
#include "client/testing/hud_frame.hpp"
#include "client/testing/test_loop.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/app/support/hud_steps.hpp"
#include "game/race/tick.hpp"
#include "game/track/track.hpp"
#include "kelvane-impl/tests/renderer/builtin_support.hpp"
#include "kelvane-impl/tests/support/golden_picture.hpp"

namespace client::hud {
namespace hud_race_frame_test {

using client::testing::test_loop_track;

constexpr glm::vec2 SCREEN{1280, 720};
constexpr kelvane_ui::Color BACKDROP{70, 90, 120, 255};

class HudRaceFrame : public kelvane_impl::renderer::testing::BuiltInGlTest {
protected:
    // A game with its HUD in `ui`, playing test_loop, its run at the start.
    static std::unique_ptr<client::app::Game> at_the_start(UserInterface& ui) {
        client::app::ClientConfig config;
        config.no_update = true;
        std::unique_ptr<client::app::Game> game = client::app::Game::create(config, std::nullopt);
        game->inputs.window.screen_size = SCREEN;
        game->hud_records.hud.emplace(Hud::with_fonts(ui, load_fonts(VELARKIN_SOURCE_DIR),
                                                      client::hud::HeadlineAssets::load(VELARKIN_SOURCE_DIR),
                                                      hud_scale(SCREEN, 1.0f)));
        game->now = 20.0;
        game->state = client::app::GameState::Playing;
        game->session.emplace();
        game->session->track = test_loop_track();
        game->session->run = game::race::RunState::at_start(game->tuning.car_params, *test_loop_track());
        return game;
    }

    client::testing::ScopedHome home;
};

TEST_F(HudRaceFrame, ThreeSecondsIntoAKeyboardRunMatchesItsGoldenPicture) {
    if (!server) GTEST_SKIP();
    UserInterface ui(SCREEN);
    std::unique_ptr<client::app::Game> game = at_the_start(ui);
    game::race::RunState& run = *game->session->run;
    game->inputs.input.key(game->settings, "KeyW", true);
    constexpr std::uint64_t ticks = game::race::countdown_ticks + 600;  // 3 s past the start
    for (std::uint64_t t = 0; t < ticks; ++t) {
        const game::sim::Controls controls =
            game->inputs.input.sample(game->settings, game->tuning.car_params, run, false);
        ASSERT_FALSE(
            game::race::tick(game->tuning.car_params, *test_loop_track(), run, controls.to_wire().decode()))
            << t;
    }
    ASSERT_EQ(run.phase, game::race::Phase::Racing);

    // Each step places what the step before laid out.
    for (int step = 0; step < 3; ++step) {
        client::app::hud_steps::update_hud(*game, ui);
        ui.update(SCREEN, 1.0f / 60.0f);
    }
    EXPECT_EQ(game->hud_records.hud->drawn(ui, "timer"), "0:03.0");
    EXPECT_NE(game->hud_records.hud->drawn(ui, "speed"), "  0") << "the throttle key drove the car";
    auto pixels = client::testing::draw_hud_frame(server, *resources, ui, BACKDROP);
    ASSERT_TRUE(pixels.has_value()) << pixels.error();
    ASSERT_EQ(pixels->size(), std::size_t(SCREEN.x * SCREEN.y * 4));
    EXPECT_TRUE(
        kelvane_impl::testing::matches_golden_picture("client/tests/golden", "hud_race", *pixels, 1280, 720));
    // The first lamp is lit in the low zone's green.
    const Rect gear = game->hud_records.hud->bounds(ui, "gear");
    EXPECT_NEAR(gear.x + gear.width / 2, 110.0f, 1.5f);
    EXPECT_NEAR(gear.y + gear.height / 2, SCREEN.y - 96.0f, 1.5f);
    const kelvane_ui::Widget& lamp = *ui.try_get(game->hud_records.hud->lamps[0]);
    EXPECT_TRUE(lamp.visible);
    EXPECT_EQ(lamp.background, kelvane_ui::Brush(kelvane_ui::brush::Solid{Color{90, 255, 110, 255}}));
}

// Chat lines of any length from a hostile room stay in the chat's corner:
// cut, broken into rows, never across the window over the meters.
TEST_F(HudRaceFrame, LongChatLinesAreBrokenIntoRowsThatStayInTheirCorner) {
    if (!server) GTEST_SKIP();
    UserInterface ui(SCREEN);
    std::unique_ptr<client::app::Game> game = at_the_start(ui);
    using Chat = game::wire::messages::server::Chat;
    client::net::on_chat(game->room_link.room, Chat{game::wire::PlayerId{7}, std::string(2'000, 'W')}, {},
                         game->now);
    client::net::on_chat(game->room_link.room, Chat{game::wire::PlayerId{8}, "hi"}, {}, game->now);
    for (int step = 0; step < 3; ++step) {
        client::app::hud_steps::update_hud(*game, ui);
        ui.update(SCREEN, 1.0f / 60.0f);
    }
    const std::string drawn = game->hud_records.hud->drawn(ui, "chat");
    EXPECT_TRUE(drawn.starts_with("#7: WWW")) << drawn;
    EXPECT_TRUE(drawn.ends_with("W\u2026\n#8: hi")) << drawn;
    // The chat's twelve rows: the long line's first eleven, cut, and the newest.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\n'), 11) << "the long line takes eleven rows";
    const Rect chat = game->hud_records.hud->bounds(ui, "chat");
    EXPECT_LT(chat.x + chat.width, SCREEN.x - chat.x)
        << "the rows of the widest letters end inside the window";
    auto pixels = client::testing::draw_hud_frame(server, *resources, ui, BACKDROP);
    ASSERT_TRUE(pixels.has_value()) << pixels.error();
    ASSERT_EQ(pixels->size(), std::size_t(SCREEN.x * SCREEN.y * 4));
    EXPECT_TRUE(kelvane_impl::testing::matches_golden_picture("client/tests/golden", "hud_chat_long_rows",
                                                              *pixels, 1280, 720));
}

// A notice or a spectate line naming what a room sent goes on in centred
// rows, never off both edges of the window.
TEST_F(HudRaceFrame, LongNoticesAndSpectateLinesAreBrokenIntoRowsInsideTheWindow) {
    if (!server) GTEST_SKIP();
    UserInterface ui(SCREEN);
    std::unique_ptr<client::app::Game> game = at_the_start(ui);
    const std::string wide(2'000, 'W');
    const auto inside = [&](std::string_view line) {
        const Rect r = game->hud_records.hud->bounds(ui, line);
        EXPECT_GT(r.x, 0.0f) << line;
        EXPECT_LT(r.x + r.width, SCREEN.x) << line;
        EXPECT_GT(r.height, 0.0f) << line;
    };
    const auto frame = [&](const char* golden) {
        for (int step = 0; step < 3; ++step) {
            client::app::hud_steps::update_hud(*game, ui);
            ui.update(SCREEN, 1.0f / 60.0f);
        }
        auto pixels = client::testing::draw_hud_frame(server, *resources, ui, BACKDROP);
        ASSERT_TRUE(pixels.has_value()) << pixels.error();
        ASSERT_EQ(pixels->size(), std::size_t(SCREEN.x * SCREEN.y * 4));
        EXPECT_TRUE(
            kelvane_impl::testing::matches_golden_picture("client/tests/golden", golden, *pixels, 1280, 720));
    };

    game->session->notices.text = common::testing::own(common::ShownText::cut(wide).text());
    game->session->notices.until = game->now + 6.0;
    frame("hud_notice_long_rows");
    const std::string notice = game->hud_records.hud->drawn(ui, "notice");
    EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 3) << notice;
    EXPECT_TRUE(notice.ends_with("W\u2026")) << notice;
    inside("notice");

    game::wire::messages::Standings standings;
    standings.rows.push_back({});
    standings.rows[0].player = game::wire::PlayerId{7};
    standings.rows[0].name = wide;
    standings.rows[0].status.kind = game::wire::messages::DriverStatus::Kind::Driving;
    client::net::on_standings(game->room_link.room, game->sound.voice, std::nullopt, game->now,
                              game->hud_records.standings, std::move(standings));
    game->session->room.status = "Watching";
    game->session->room.watched = 7;
    frame("hud_spectate_long_name");
    const std::string spectate = game->hud_records.hud->drawn(ui, "spectate");
    EXPECT_TRUE(spectate.starts_with("Watching, watching " + std::string(23, 'W') + "\u2026 in 1st place\n"))
        << spectate;
    EXPECT_EQ(std::count(spectate.begin(), spectate.end(), '\n'), 1) << spectate;
    inside("spectate");
}

}  // namespace hud_race_frame_test
}  // namespace client::hud
