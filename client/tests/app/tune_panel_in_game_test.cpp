// The tuning panel in the running game: built in the HUD's interface once
// the graphics are up (a source build only), opened and closed by its key
// over solo practice, a hosted map or a room on this machine, refused with a
// notice in a room elsewhere, and while open taking its widgets' messages,
// the window's resizes and the mouse wheel.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "client/app/game.hpp"
#include "client/app/tune_panel_in_game.hpp"
#include "client/testing/scene_stand_in.hpp"
#include "client/tests/app/support/app_harness.hpp"
#include "client/tests/content/track_store_support.hpp"
#include "client/tests/support/game_data.hpp"
#include "game/sim/tuning/knobs.hpp"
#include "kelvane-impl/engine/executor.hpp"

namespace client::app {
namespace {

namespace fs = std::filesystem;
namespace ev = kelvane_impl::engine::os_event;

constexpr glm::vec2 WINDOW{1280.0f, 720.0f};

class TunePanelInGame : public ::testing::Test {
protected:
    TunePanelInGame() : before_(fs::current_path()) {
        const fs::path work = home_.root() / "work";
        fs::create_directories(work);
        client::testing::link_game_data(work);
        fs::current_path(work);
        ClientConfig config;
        config.no_update = true;
        config.no_sound = true;
        config.site = "http://127.0.0.1:1";
        game = Game::create(config, std::nullopt);
        auto c = context();
        EXPECT_TRUE(game->init(std::nullopt, c).has_value());
        game->inputs.window.screen_size = WINDOW;
        EXPECT_TRUE(game->on_graphics_context_initialized(c).has_value());
    }
    ~TunePanelInGame() override {
        if (game) game->sound.sound_tune = {};
        game.reset();
        fs::current_path(before_);
    }

    kelvane_impl::engine::PluginContext context() {
        return executor.engine().plugin_context(kelvane_impl::engine::LoopController::headless(running), lag,
                                                1.0f / 120.0f);
    }
    kelvane_ui::UserInterface& ui() {
        auto c = context();
        return *panel_ui(game->hud_records, c.user_interfaces);
    }
    // Solo practice, or a room at `server`.
    void play(std::optional<std::string> server = std::nullopt) {
        std::optional<client::net::NetworkClient> link;
        if (server) {
            auto address = client::net::resolve_ipv4(*server);
            ASSERT_TRUE(address.has_value());
            auto made = client::net::NetworkClient::connect(*address);
            ASSERT_TRUE(made.has_value());
            link.emplace(std::move(*made));
        }
        game->session.emplace(std::move(link), std::chrono::steady_clock::now());
        game->state = GameState::Playing;
    }
    void toggle() {
        auto c = context();
        client::app::toggle_tune_panel(game->tuning, game->sound.sound_tune, game->hud_records,
                                       c.user_interfaces, client::session::room_of(game->session),
                                       game->session ? &game->session->notices : nullptr, game->room_link,
                                       game->now);
        ui().update(game->inputs.window.screen_size, 0.0f);
    }
    bool root_visible() { return ui().try_get(game->tuning.panel->root)->visible; }
    void event(ev::WindowEventKind e) {
        auto c = context();
        ASSERT_TRUE(game->on_os_event({ev::Window{std::move(e)}}, c).has_value());
    }
    bool message(const kelvane_ui::UiMessage& m, kelvane_impl::engine::UserInterfaceHandle from) {
        auto c = context();
        const bool taken = tune_panel_message(game->tuning, game->sound.sound_tune, game->hud_records,
                                              c.user_interfaces, client::session::room_of(game->session),
                                              game->session ? &game->session->notices : nullptr,
                                              game->room_link, game->now, m, from);
        ui().update(game->inputs.window.screen_size, 0.0f);
        return taken;
    }

    client::testing::ScopedHome home_;
    client::testing::WindowlessScene stand_in;
    client::testing::FakeTrackFiles files;
    kelvane_impl::engine::Executor executor = kelvane_impl::engine::Executor::from_params({});
    float lag = 0.0f;
    bool running = true;
    std::unique_ptr<Game> game;

private:
    fs::path before_;
};

// A second graphics context, as a suspend and resume of the window gives:
// the HUD, its interface and the panel over it are kept, not built again
// from their fonts; only the screen size is taken.
using GraphicsContextAgain = TunePanelInGame;
TEST_F(GraphicsContextAgain, KeepsTheHudItsInterfaceAndThePanel) {
    ASSERT_TRUE(game->hud_records.hud);
    const kelvane_impl::engine::UserInterfaceHandle before = game->hud_records.ui;
    const client::hud::HudText* timer = &game->hud_records.hud->lines.at("timer");
    const bool had_panel = game->tuning.panel.has_value();
    game->inputs.window.screen_size = {1920.0f, 1080.0f};
    auto c = context();
    ASSERT_TRUE(game->on_graphics_context_initialized(c).has_value());
    EXPECT_EQ(game->hud_records.ui, before) << "the same interface";
    auto again = context();
    EXPECT_TRUE(again.user_interfaces.is_valid_handle(before));
    EXPECT_EQ(&game->hud_records.hud->lines.at("timer"), timer) << "the same HUD, not one built anew";
    EXPECT_EQ(game->tuning.panel.has_value(), had_panel);
    EXPECT_EQ(game->inputs.window.screen_size, glm::vec2(1920.0f, 1080.0f));
    EXPECT_TRUE(game->frame_records.graphics_ready);
}

TEST_F(TunePanelInGame, TheKeyOpensAndClosesThePanelOverSoloPractice) {
    if (!SOURCE_BUILD) GTEST_SKIP() << "a released build carries no panel";
    ASSERT_TRUE(game->tuning.panel) << "a source build builds the panel with the HUD";
    EXPECT_FALSE(game->tuning.panel->shown);
    EXPECT_FALSE(root_visible());
    client::track_store_tests::SharedLog log;
    play();

    toggle();
    EXPECT_TRUE(game->tuning.panel->shown);
    EXPECT_TRUE(root_visible());
    EXPECT_TRUE(game->hud_records.tune_panel_open);
    EXPECT_FALSE(game->tuning.panel->rows.empty()) << "the group it shows";
    EXPECT_TRUE(log.has("tuning panel opened"));
    EXPECT_EQ(ui().screen_bounds(game->tuning.panel->root).position.x,
              WINDOW.x - 780.0f * game->tuning.panel->scale);

    toggle();
    EXPECT_FALSE(game->tuning.panel->shown);
    EXPECT_FALSE(root_visible());
    EXPECT_FALSE(game->hud_records.tune_panel_open);
    EXPECT_TRUE(log.has("tuning panel closed"));

    // Escape while playing closes the open panel and goes no further.
    toggle();
    ev::KeyboardInput escape;
    escape.key = ev::KeyCode{"Escape"};
    event(escape);
    EXPECT_FALSE(game->tuning.panel->shown);
    EXPECT_EQ(game->state, GameState::Playing) << "the menu did not open";
}

TEST_F(TunePanelInGame, LeavingTheTrackClosesThePanel) {
    if (!SOURCE_BUILD) GTEST_SKIP() << "a released build carries no panel";
    client::track_store_tests::SharedLog log;
    const auto leave = [&] {
        auto c = context();
        game->leave(c.scenes);
    };
    const auto upkeep = [&] {
        auto c = context();
        game->tuning.update(static_cast<float>(game->now), game->sound.sound_tune, game->config.car,
                            panel_ui(game->hud_records, c.user_interfaces));
        ui().update(game->inputs.window.screen_size, 0.0f);
    };

    // Open over solo practice, then back to the menu: closed at once, its
    // root hidden by the next update step, which holds the interface.
    play();
    toggle();
    ASSERT_TRUE(root_visible());
    leave();
    EXPECT_EQ(game->state, GameState::MainMenu);
    EXPECT_FALSE(game->tuning.panel->shown) << "no messages reach it from now on";
    EXPECT_FALSE(game->hud_records.tune_panel_open);
    EXPECT_EQ(log.count_starting("tuning panel closed"), 1u);
    upkeep();
    EXPECT_FALSE(root_visible());
    EXPECT_FALSE(game->tuning.panel->hide_due);

    // Over the next track the key opens it again, even before an update
    // step came between: the hide waiting from the leave is dropped.
    play();
    toggle();
    leave();
    play();
    toggle();
    upkeep();
    EXPECT_TRUE(game->tuning.panel->shown);
    EXPECT_TRUE(root_visible());

    // A closed panel stays closed and says nothing more.
    toggle();
    const std::size_t closed = log.count_starting("tuning panel closed");
    leave();
    upkeep();
    EXPECT_FALSE(root_visible());
    EXPECT_EQ(log.count_starting("tuning panel closed"), closed);

    // Through the update step itself: open, leave, one step.
    play();
    toggle();
    leave();
    auto c = context();
    EXPECT_TRUE(game->update(c).has_value());
    ui().update(game->inputs.window.screen_size, 0.0f);
    EXPECT_FALSE(root_visible());
}

TEST_F(TunePanelInGame, WithoutAPanelTheKeyOnlySaysSo) {
    auto c = context();
    build_tune_panel(game->tuning, game->hud_records, c.user_interfaces, game->inputs.window.screen_size,
                     game->settings.hud_scale, false);
    EXPECT_FALSE(game->tuning.panel);
    client::track_store_tests::SharedLog log;
    play();
    toggle();
    EXPECT_TRUE(log.has("the tuning panel exists only in a source build"));
    EXPECT_FALSE(game->hud_records.tune_panel_open);
}

TEST_F(TunePanelInGame, ARoomElsewhereGetsTheNoticeAndTheRestOpenIt) {
    if (!SOURCE_BUILD) GTEST_SKIP() << "a released build carries no panel";
    struct Case {
        const char* what;
        std::optional<std::string> server;
        bool hosted;
        bool opens;
    };
    const Case cases[] = {
        {"solo practice", std::nullopt, false, true},
        {"a room server on this machine", "127.0.0.1:4100", false, true},
        {"the game's own hosted map", "198.51.100.7:4100", true, true},
        {"a room elsewhere", "198.51.100.7:4100", false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        game->room_link.hosted_port = k.hosted ? std::optional<std::uint16_t>(4100) : std::nullopt;
        game->now = 30.0;
        play(k.server);
        toggle();
        EXPECT_EQ(game->tuning.panel->shown, k.opens);
        EXPECT_EQ(root_visible(), k.opens);
        if (k.opens) {
            EXPECT_EQ(game->session->notices.until, 0.0);
            toggle();
        } else {
            EXPECT_EQ(game->session->notices.text, SOLO_ONLY_NOTICE);
            EXPECT_EQ(game->session->notices.until, 34.0) << "for 4 s";
        }
        game->session.reset();
    }
}

TEST_F(TunePanelInGame, TheOpenPanelTakesItsMessagesTheResizeAndTheWheel) {
    if (!SOURCE_BUILD) GTEST_SKIP() << "a released build carries no panel";
    client::track_store_tests::SharedLog log;
    play();
    game->now = 12.5;
    auto& panel = *game->tuning.panel;
    const kelvane_ui::UiMessage slider{{}, kelvane_ui::msg::ValueChanged{1.0f}};

    // Closed, the panel takes nothing.
    kelvane_ui::UiMessage moved = slider;
    EXPECT_FALSE(message(moved, game->hud_records.ui));

    toggle();
    ASSERT_GE(panel.rows.size(), 3u);
    const settings::tune_panel::RowWidgets row = panel.rows[0];
    moved.widget = row.slider;
    EXPECT_FALSE(message(moved, kelvane_impl::engine::UserInterfaceHandle{})) << "another interface's";
    EXPECT_FALSE(game->tuning.overrides.pending);

    // Through the engine's callback, as the interface hands it out.
    auto c = context();
    ASSERT_TRUE(game->on_ui_message(c, moved, game->hud_records.ui).has_value());
    EXPECT_EQ(game->tuning.overrides.pending, 12.5f);
    EXPECT_FALSE(row.knob.is_stock(game->tuning.car_params, game->sound.sound_tune));
    const auto [physics, sound] =
        settings::tune_panel::Tuning::counts(game->tuning.car_params, game->sound.sound_tune);
    EXPECT_TRUE(log.has(fmt::format("tuning: {} changed, {} physics and {} sound knobs differ from stock",
                                    row.knob.name(), physics, sound)));
    EXPECT_EQ(physics + sound, 1u);

    // The slider's echo of where it stands is no change.
    game->tuning.overrides.pending.reset();
    EXPECT_TRUE(message(moved, game->hud_records.ui));
    EXPECT_FALSE(game->tuning.overrides.pending);

    // The resize keeps the panel at the right edge, as tall as the window.
    event(ev::Resized{1600, 900});
    ui().update(game->inputs.window.screen_size, 0.0f);
    const auto bounds = ui().screen_bounds(panel.root);
    EXPECT_EQ(bounds.position.x, 1600.0f - 780.0f * panel.scale);
    EXPECT_EQ(bounds.size.y, 900.0f);

    // The wheel over the open panel scrolls its rows and not the camera.
    event(ev::MouseWheel{ev::LineDelta{0.0f, -1.0f}});
    EXPECT_EQ(panel.first_row, 1u);
    event(ev::MouseWheel{ev::PixelDelta{0.0, 40.0}});
    EXPECT_EQ(panel.first_row, 0u);
    EXPECT_EQ(game->inputs.input.scroll, 0.0f);

    // Its own close button closes it; then the wheel is the camera's again.
    EXPECT_TRUE(message({panel.close_button, kelvane_ui::msg::Click{}}, game->hud_records.ui));
    EXPECT_FALSE(panel.shown);
    EXPECT_FALSE(root_visible());
    EXPECT_TRUE(log.has("tuning panel closed"));
    event(ev::MouseWheel{ev::LineDelta{0.0f, -1.0f}});
    EXPECT_EQ(game->inputs.input.scroll, -1.0f);
}

}  // namespace
}  // namespace client::app
