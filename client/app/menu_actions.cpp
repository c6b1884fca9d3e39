// The main menu's side of the game: the menu's view of the game and its
// keys (`input::menu`'s, gathered here from the game's records), and what
// the menu answers carried out, each kind of action by the records that
// keep its duty, with the game's own steps handed in. The menu itself never
// changes the game.
#include <variant>

#include "client/app/game.hpp"
#include "client/app/play_input.hpp"
#include "client/app/settings_sharing.hpp"
#include "client/app/start/gpu_pick.hpp"
#include "client/input/menu/finish_input.hpp"
#include "client/input/menu/menu_actions.hpp"
#include "client/input/menu/menu_keys.hpp"
#include "client/net/settings_sync.hpp"
#include "client/session/session_flow.hpp"
#include "common/log.hpp"

namespace client::app {

namespace {

constexpr std::string_view MENU_LOG = "velarkin_client::menu";

client::input::menu::HeldOverrides overrides(ClientConfig& config) {
    return {config.pretty_mode, config.camera_shake, config.idle_camera, config.camera};
}

// The game's own duties a menu action takes in its middle.
client::input::menu::StepsFromAbove menu_steps(Game& game, Game::PluginContext& context) {
    return {.leave = [&] { game.leave(context.scenes); },
            .start_solo = [&](std::size_t track) { game.start_solo(context, track); },
            .resume = [&] { game.resume(); },
            .start_connect = [&] { game.start_connect(); },
            .apply_pref = [&](client::settings::Pref pref) { game.apply_pref(pref, context); },
            .repaint_local_car =
                [&] {
                    session::repaint_local_car(game.session_records, game.settings,
                                               game.account_records.account);
                },
            .settings_changed = [&] { game.saving.changed(game.settings, game.menus.status_line, game.now); },
            .flush_settings =
                [&] {
                    client::net::flush_settings(
                        {game.saving, game.settings, game.account_records.account, game.room_link.room,
                         session_link(client::session::room_of(game.session)), game.menus.status_line},
                        game.now);
                },
            .end_loop = [&] { context.loop_controller.exit(); }};
}

}  // namespace

void Game::menu_key(::client::menu::MenuKey key, PluginContext& context) {
    if (client::input::menu::menu_ignores_keys(state == GameState::MainMenu, hud_records, frame_records.settle_frames)) return;
    const ::client::menu::MenuEnv env = client::input::menu::menu_env(
        menus, settings, inputs, client::session::view_of(session), session_records, account_records,
        room_link, menu_facts(state, config, settings));
    menu_action(menus.on_key(key, env, menu_sounds(sound)), context);
}

void Game::menu_action(const ::client::menu::MenuAction& action, PluginContext& context) {
    namespace m = client::input::menu;
    if (std::holds_alternative<::client::menu::act::Nothing>(action)) return;
    const m::StepsFromAbove steps = menu_steps(*this, context);
    const m::SettingFacts facts{overrides(config), inputs.window.keyboard_menu,
                                &client::app::gpu_pick::card_choices};
    const bool in_menu = state == GameState::MainMenu;
    // Each kind of action on the records that keep its duty: racing and
    // watching, votes, rooms, setting rows, bindings, resets, signing in,
    // and the update row and the way out.
    if (m::race_action(action, menus, session_records, account_records, client::session::view_of(session),
                       in_menu, steps) ||
        m::vote_action(action, menus.votes, account_records.account) ||
        m::room_action(action, menus, room_link, client::session::room_of(session), steps) ||
        m::setting_action(action, settings, frame_records.frame_driver.graphics_check, facts, steps) ||
        m::binding_action(action, settings, menus.menu_notice, steps) ||
        m::reset_action(action, settings, overrides(config), menus.menu_notice, now, steps) ||
        m::sign_in_action(action, account_records, menus, session ? &session->backdrop : nullptr,
                          context.user_interfaces, steps) ||
        m::closing_action(action, account_records.updater, menus.menu_notice, settings, steps))
        return;
    common::log::debug(MENU_LOG, "menu action {}: not yet", ::client::menu::action_name(action));
}

}  // namespace client::app
