// The main menu's side of the game: the menu's view of the game and its
// keys (`input::menu`'s, gathered here from the game's records), and what
// the menu answers carried out, each kind of action by the records that
// keep its duty, with the game's own steps handed in. The menu itself never
// changes the game.
#include <variant>

#include "client/app/game.hpp"
#include "client/app/key_flows.hpp"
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

// The game's own duties a menu action takes in its middle: the settings
// kept and shared at once, and the work across the game asked for, carried
// out after the action in the order it asked.
client::input::menu::StepsFromAbove menu_steps(const MenuActing& r, Now now,
                                               kelvane_impl::engine::PluginContext& context) {
    client::settings::GameSettings& settings = r.get<client::settings::GameSettings>();
    client::menu::MenuRecords& menus = r.get<client::menu::MenuRecords>();
    client::account::AccountRecords& account_records = r.get<client::account::AccountRecords>();
    client::settings::SettingsSaving& saving = r.get<client::settings::SettingsSaving>();
    Asked& asked = r.get<Asked>();
    return {
        .leave = [&asked] { asked.ask(asks::Leave{}); },
        .menu_root = [&asked] { asked.ask(asks::MenuRoot{}); },
        .start_solo = [&asked](std::size_t track) { asked.ask(asks::Solo{track}); },
        .resume = [&asked] { asked.ask(asks::Resume{}); },
        .start_connect = [&asked] { asked.ask(asks::Connect{}); },
        .apply_pref = [&asked](client::settings::Pref pref) { asked.ask(pref); },
        .repaint_local_car =
            [&session_records = r.get<session::SessionRecords>(), &settings, &account_records] {
                session::repaint_local_car(session_records, settings, account_records.account);
            },
        .settings_changed = [&saving, &settings, &menus,
                             now] { saving.changed(settings, menus.status_line, now.s); },
        .flush_settings =
            [&saving, &settings, &account_records, &menus, &room_link = r.get<client::net::RoomLink>(),
             &session = r.get<SessionSlot>(), now] {
                client::net::flush_settings(
                    {saving, settings, account_records.account, room_link.room,
                     session_link(client::session::room_of(session)), menus.status_line},
                    now.s);
            },
        .sign_out = [&asked] { asked.ask(asks::SignOut{}); },
        .end_loop = [&context] { context.loop_controller.exit(); }};
}

}  // namespace

client::menu::MenuEnv menu_env(const MenuSeeing& r) {
    const client::settings::GameSettings& settings = r.get<client::settings::GameSettings>();
    return client::input::menu::menu_env(
        r.get<client::menu::MenuRecords>(), settings, r.get<client::input::InputRecords>(),
        client::session::view_of(r.get<SessionSlot>()), r.get<session::SessionRecords>(),
        r.get<client::account::AccountRecords>(), r.get<client::net::RoomLink>(),
        menu_facts(r.get<GameState>(), r.get<ClientConfig>(), settings));
}

void menu_key(const MenuKeying& r, ::client::menu::MenuKey key) {
    if (client::input::menu::menu_ignores_keys(r.get<GameState>() == GameState::MainMenu,
                                               r.get<client::hud::HudRecords>(),
                                               r.get<FrameRecords>().settle_frames))
        return;
    const ::client::menu::MenuEnv env = menu_env(r);
    const ::client::menu::MenuAction action =
        r.get<client::menu::MenuRecords>().on_key(key, env, menu_sounds(r.get<client::audio::GameAudio>()));
    if (!std::holds_alternative<::client::menu::act::Nothing>(action)) r.get<Asked>().ask(action);
}

void menu_action(const MenuActing& r, const ::client::menu::MenuAction& action, Now now,
                 kelvane_impl::engine::PluginContext& context) {
    namespace m = client::input::menu;
    if (std::holds_alternative<::client::menu::act::Nothing>(action)) return;
    client::menu::MenuRecords& menus = r.get<client::menu::MenuRecords>();
    client::settings::GameSettings& settings = r.get<client::settings::GameSettings>();
    client::account::AccountRecords& account_records = r.get<client::account::AccountRecords>();
    session::SessionRecords& session_records = r.get<session::SessionRecords>();
    SessionSlot& session = r.get<SessionSlot>();
    ClientConfig& config = r.get<ClientConfig>();
    const m::StepsFromAbove steps = menu_steps(r, now, context);
    const m::SettingFacts facts{overrides(config), r.get<client::input::InputRecords>().window.keyboard_menu,
                                &client::app::gpu_pick::card_choices};
    const bool in_menu = r.get<GameState>() == GameState::MainMenu;
    // Each kind of action on the records that keep its duty: racing and
    // watching, votes, rooms, setting rows, bindings, resets, signing in,
    // and the update row and the way out.
    if (m::race_action(action, menus, session_records, account_records, client::session::view_of(session),
                       in_menu, steps) ||
        m::vote_action(action, menus.votes, account_records.account) ||
        m::room_action(action, menus, r.get<client::net::RoomLink>(), client::session::room_of(session),
                       steps) ||
        m::setting_action(action, settings, r.get<FrameRecords>().frame_driver.graphics_check, facts,
                          steps) ||
        m::binding_action(action, settings, menus.menu_notice, steps) ||
        m::reset_action(action, settings, overrides(config), menus.menu_notice, now.s, steps) ||
        m::sign_in_action(action, account_records, menus, session ? &session->backdrop : nullptr,
                          context.user_interfaces, steps) ||
        m::closing_action(action, account_records.updater, menus.menu_notice, settings, steps))
        return;
    common::log::debug(MENU_LOG, "menu action {}: not yet", ::client::menu::action_name(action));
}

void Game::menu_key(::client::menu::MenuKey key, PluginContext& context) {
    client::app::menu_key(game_records(*this), key);
    carry_out(context);
}

void Game::menu_action(const ::client::menu::MenuAction& action, PluginContext& context) {
    client::app::menu_action(game_records(*this), action, Now{now}, context);
    carry_out(context);
}

}  // namespace client::app
