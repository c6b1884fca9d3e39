#include "client/app/window_events.hpp"
#include "client/app/play_input.hpp"

#include "client/app/game.hpp"
#include "client/app/tune_panel_in_game.hpp"
#include "client/input/menu/finish_input.hpp"
#include "client/input/menu/menu_keys.hpp"
#include "client/input/window_events.hpp"
#include "kelvane-impl/renderer/renderer.hpp"

namespace client::app {

namespace {

client::input::Stage window_stage(GameState state) {
    switch (state) {
        case GameState::MainMenu:
            return client::input::Stage::MainMenu;
        case GameState::Handshaking:
        case GameState::Loading:
            return client::input::Stage::Connecting;
        case GameState::Playing:
            return client::input::Stage::Playing;
    }
    return client::input::Stage::MainMenu;
}

client::input::WindowSteps window_steps(Game& game, kelvane_impl::engine::PluginContext& context) {
    using ::client::menu::MenuKey;
    return {
        .leave = [&] { game.leave(context.scenes); },
        .menu_env =
            [&] {
                return client::input::menu::menu_env(
                    game.menus, game.settings, game.inputs, client::session::view_of(game.session),
                    game.session_records, game.account_records, game.room_link,
                    menu_facts(game.state, game.config, game.settings));
            },
        .menu_key = [&](MenuKey key) { game.menu_key(key, context); },
        .menu_action = [&](const ::client::menu::MenuAction& action) { game.menu_action(action, context); },
        .finish_menu_up =
            [&] {
                return client::input::menu::finish_menu_up(game.menus, client::session::view_of(game.session),
                                                           game.inputs, game.state == GameState::Playing,
                                                           game.tuning.shown());
            },
        .finish_menu_key = [&](MenuKey key) { game.finish_menu_key(key, context); },
        .tune_panel_shown = [&] { return game.tuning.shown(); },
        .toggle_tune_panel =
            [&] {
                client::app::toggle_tune_panel(
                    game.tuning, game.sound.sound_tune, game.hud_records, context.user_interfaces,
                    client::session::room_of(game.session), game.session ? &game.session->notices : nullptr,
                    game.room_link, game.now);
            },
        .place_tune_panel =
            [&](glm::vec2 size) {
                client::app::place_tune_panel(game.tuning, game.hud_records, context.user_interfaces, size);
            },
        .scroll_tune_panel =
            [&](float lines) {
                return client::app::scroll_tune_panel(game.tuning, game.hud_records, context.user_interfaces,
                                                      lines);
            },
        // The game scene's own frame into the debug folder.
        .debug_shot =
            [&] {
                game.screenshots.capture(context.graphics_context, game.scene, game.config.debug_output_dir,
                                         "manual");
            },
        // The frame is read back as the next one is drawn; without a window
        // there is none to take.
        .screenshot =
            [&] {
                if (kelvane_impl::renderer::Renderer* renderer = context.graphics_context.renderer()) {
                    renderer->capture_requested = true;
                    game.screenshots.screenshot_wanted = true;
                }
            },
        .after_key = [&](std::span<const client::settings::Action> actions,
                         bool pressed) { game.after_key(actions, pressed); },
        .end_loop = [&] { context.loop_controller.exit(); }};
}

}  // namespace

void on_os_event(Game& game, const kelvane_impl::engine::OsEvent& event,
                 kelvane_impl::engine::PluginContext& context) {
    client::input::on_os_event(
        event,
        {game.inputs, game.menus, game.hud_records, client::session::room_of(game.session), game.settings,
         context.user_interfaces},
        {.stage = window_stage(game.state),
         .scripted = game.scenario.has_value(),
         .now = game.now,
         .loading_cover = game.frame_records.settle_frames},
        window_steps(game, context));
}

}  // namespace client::app
