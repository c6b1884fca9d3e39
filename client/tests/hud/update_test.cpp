// The HUD's per-step update on a windowless UI of 1280 × 720: the menu's
// real root page on its card inside the window, the loading text, and the
// race lines of a run, read back from the HUD's lines.
#include <gtest/gtest.h>

#include <string>

#include "client/app/game.hpp"
#include "client/hud/update.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "game/race/race_time.hpp"
#include "game/wire/version.hpp"

namespace client::hud {
namespace {

using velarkin_client::Game;
using velarkin_client::GameState;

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
        game->screen_size = WINDOW_720;
        game->hud.emplace(Hud::with_fonts(ui, update_fonts(), hud_scale(WINDOW_720.y, 1.0f)));
        ui.update(WINDOW_720, 0.0f);
    }
    // Read-back shows what the UI laid out, one step behind the messages.
    void steps(int n = 3) {
        for (int i = 0; i < n; ++i) {
            velarkin_client::hud::update_hud(*game, ui);
            ui.update(WINDOW_720, 1.0f / 60.0f);
        }
    }
    std::string drawn(std::string_view name) const { return game->hud->drawn(ui, name); }
    const kelvane_ui::Widget& widget(WidgetHandle h) const { return *ui.try_get(h); }

    velarkin_client::testing::ScopedHome home;
    velarkin_client::ClientConfig config;
    UserInterface ui{WINDOW_720};
    std::unique_ptr<Game> game;
};

TEST_F(HudUpdate, TheMenuShowsItsRootPageOnACardInsideTheWindow) {
    steps();
    const std::string page = game->menu.look(game->menu_env()).text;
    EXPECT_EQ(drawn("menu"), page);
    EXPECT_NE(page.find("Quit"), std::string::npos);
    EXPECT_NE(page.find("Sign in with Google"), std::string::npos);
    EXPECT_EQ(drawn("status"), "Driver | version " + std::string(game::wire::build_id()));
    EXPECT_EQ(drawn("timer"), "");
    EXPECT_EQ(drawn("loading_map"), "");

    const kelvane_ui::Widget& card = widget(game->hud->cards[0]);
    ASSERT_TRUE(card.visible);
    EXPECT_GE(card.desired_position.x, 0.0f);
    EXPECT_LE(card.desired_position.x + card.width, WINDOW_720.x) << "the card runs past the right edge";
    const Rect text = game->hud->bounds(ui, "menu");
    EXPECT_FLOAT_EQ(text.x, 60.0f);
    EXPECT_LE(text.x + text.width, card.desired_position.x + card.width) << "the page's text leaves its card";
    EXPECT_TRUE(widget(game->hud->logo).visible);
    EXPECT_TRUE(widget(game->hud->blackout).visible) << "no track behind the menu: the curtain is drawn";

    // A key moves the highlight, and the next step shows it.
    const Rect bar_before = {widget(game->hud->styled.at("menu").bar).desired_position.x,
                             widget(game->hud->styled.at("menu").bar).desired_position.y, 0, 0};
    game->menu.root_cursor = 1;
    steps();
    EXPECT_GT(widget(game->hud->styled.at("menu").bar).desired_position.y, bar_before.y);
}

TEST_F(HudUpdate, NothingChangedSendsNothing) {
    steps();
    const std::uint64_t before = game->hud->messages_sent();
    steps(2);
    EXPECT_EQ(game->hud->messages_sent(), before);
}

TEST_F(HudUpdate, LoadingShowsOnlyTheLoadingLine) {
    steps();
    game->state = GameState::Loading;
    game->now = 0.8;  // two dots
    steps();
    EXPECT_EQ(drawn("loading_map"), "Loading.. ");
    EXPECT_EQ(drawn("menu"), "");
    EXPECT_EQ(drawn("status"), "");
    EXPECT_FALSE(widget(game->hud->cards[0]).visible);
    EXPECT_TRUE(widget(game->hud->blackout).visible);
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
        EXPECT_EQ(game->hud->banners.at("countdown").current.text, c.countdown) << c.ticks;
    }
    run.phase = Phase::Finished;
    run.finish_time = game::race::RaceTime{654321};
    steps();
    EXPECT_EQ(drawn("timer"), game::race::format_time(game::race::RaceTime{654321}));
    EXPECT_EQ(game->hud->banners.at("countdown").current.text, "FINISH");

    EXPECT_EQ(drawn("gear"), "N");
    EXPECT_EQ(drawn("speed"), "  0");
    EXPECT_EQ(drawn("speed_unit"), "km/h");
    EXPECT_EQ(drawn("rpm"), "air");  // a car that was never set on the ground
    EXPECT_EQ(drawn("menu"), "");
    EXPECT_FALSE(widget(game->hud->cards[0]).visible);
    EXPECT_FALSE(widget(game->hud->blackout).visible);
    EXPECT_TRUE(widget(game->hud->lamps[0]).visible);

    // A split shows until its time, in red when slower.
    game->session->split_text = "+0.412";
    game->session->split_sign = 1;
    game->session->split_until = game->now + 2.0;
    steps();
    EXPECT_EQ(drawn("split"), "+0.412");
    game->now += 2.5;
    steps();
    EXPECT_EQ(drawn("split"), "");
}

}  // namespace
}  // namespace client::hud
