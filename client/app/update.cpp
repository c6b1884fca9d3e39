// The update step, once per engine step: the duties of every state in their
// order, the work of the current app state, then the frame tail.
#include <cstdio>
#include <variant>

#include <fmt/format.h>

#include "client/app/auto_graphics.hpp"
#include "client/app/connection_error.hpp"
#include "client/app/display_upkeep.hpp"
#include "client/app/game.hpp"
#include "client/app/hud_in_game.hpp"
#include "client/app/menu_status.hpp"
#include "client/app/play_input.hpp"
#include "client/app/relaunch.hpp"
#include "client/app/room_watch.hpp"
#include "client/app/scenario_mirror_box.hpp"
#include "client/app/screenshot.hpp"
#include "client/app/session_flow.hpp"
#include "client/app/settings_sharing.hpp"
#include "client/app/sound_upkeep.hpp"
#include "client/app/track_arrival.hpp"
#include "client/app/tune_panel_in_game.hpp"
#include "client/app/upkeep.hpp"
#include "client/app/walk_in_game.hpp"
#include "client/content/campaign.hpp"
#include "client/hud/hud_records.hpp"
#include "client/input/menu/finish_input.hpp"
#include "client/input/session_links.hpp"
#include "client/net/settings_sync.hpp"
#include "client/scenario/menu_walks.hpp"
#include "client/scenario/room_walk.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/room_join.hpp"
#include "client/session/session_flow.hpp"
#include "client/session/shown_cars/follow_cars.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "game/race/clock.hpp"
#include "kelvane-impl/engine/loop_controller.hpp"

namespace client::app {

namespace {

constexpr std::string_view UPDATE_LOG = "velarkin_client";

// Whether the engine's loop was asked to end (the window closed, Quit chosen):
// its last pass opens no backdrop and downloads no track.
bool loop_ending(const kelvane_impl::engine::LoopController& loop) {
    if (const kelvane_impl::engine::ActiveLoop* active = loop.active_loop()) return active->exiting();
    const auto* headless = std::get_if<kelvane_impl::engine::LoopController::Headless>(&loop.value);
    return headless != nullptr && headless->running != nullptr && !*headless->running;
}

// A running scenario's verdict step (`ScenarioRunner::update`), judged on
// the loaded track's run (none while the track loads): the exit status once
// the game is to leave the track and end the process.
std::optional<int> verdict_due(std::optional<scenario::ScenarioRunner>& scenario,
                               const std::optional<session::Session>& session, GameState state, double now,
                               std::chrono::steady_clock::time_point monotonic, const ClientConfig& config) {
    if (!scenario) return std::nullopt;
    const bool judged = session && session->run && session->track && state != GameState::Loading;
    return scenario->update(judged ? &*session->run : nullptr, state == GameState::MainMenu, now, monotonic,
                            config.exit_on_complete);
}

// The campaign track `--campaign` names, taken once the player's progress
// is known (used once); a name no campaign track has stops the program.
std::optional<std::uint32_t> campaign_due(ClientConfig& config, const menu::MenuRecords& menus) {
    if (!config.campaign || !menus.progress_known) return std::nullopt;
    const std::string id = *std::exchange(config.campaign, std::nullopt);
    const std::optional<std::uint32_t> found = client::content::campaign::index_of_id(id);
    if (!found) common::panic(fmt::format("no campaign track with id {}", id));
    return found;
}

// What the display upkeep reads of the app state, the session and the menus.
DisplayFacts display_facts(GameState state, const std::optional<session::Session>& session,
                           const menu::MenuRecords& menus, const session::SessionRecords& session_records,
                           double now, float dt) {
    return {.playing = state == GameState::Playing,
            .session = session ? &*session : nullptr,
            .finish_menu = menus.finish_menu.has_value(),
            .watch_replay = session_records.watch_replay.has_value(),
            .now = now,
            .dt = dt};
}

// The mirror box's check of the frame just drawn in play, on the scenario's
// timeline (the clock read only when it runs).
void mirror_frames(std::optional<scenario::ScenarioRunner>& scenario, GameState state,
                   kelvane_impl::engine::GraphicsContext& graphics,
                   const std::optional<kelvane_impl::scene::SceneHandle>& scene, const ClientConfig& config,
                   const GameHooks& hooks, std::chrono::steady_clock::time_point started_at) {
    if (!scenario || !scene || state != GameState::Playing) return;
    see_mirror_frames(*scenario, graphics, *scene, config.debug_output_dir,
                      scenario::timeline_clock(hooks.monotonic(), started_at));
}

// What the scenario sees of the HUD built in play.
void hud_seen(std::optional<scenario::ScenarioRunner>& scenario, GameState state,
              const hud::HudRecords& hud_records, kelvane_impl::engine::UserInterfaceContainer& interfaces,
              const std::optional<session::Session>& session, const input::WindowInput& window, double now) {
    if (!scenario || !hud_records.hud || state != GameState::Playing) return;
    if (const auto* hud_ui = interfaces.at(hud_records.ui))
        scenario->hud_seen(*hud_records.hud, hud_ui->ui, session ? &*session : nullptr, window.screen_size,
                           now);
}

// The record ghost the menu's backdrop drives, asked for once.
void ask_backdrop_ghost(std::optional<session::Session>& session, account::AccountRecords& account_records) {
    if (session && session->backdrop.on && !session->backdrop.ghost_asked && session->identity.board_track)
        session->backdrop.ghost_asked = account_records.ask_backdrop_ghost(*session->identity.board_track);
}

// What a finish in the room would show its finish menu from.
scenario::RoomFinish room_finish(const session::SessionRecords& session_records,
                                 const net::RoomLink& room_link, const menu::MenuRecords& menus, double now) {
    return {session_records.campaign, static_cast<std::uint8_t>(room_link.mode), menus.votes, now};
}

// The game's hands for the scenario's key script: keys carried out as the
// keyboard's, finish-menu keys as the finish menu takes them.
scenario::ScenarioRunner::KeyHands key_hands(Game& game, kelvane_impl::engine::PluginContext& context) {
    return {.input = game.inputs.input,
            .after_key = [&game](client::settings::Action action,
                                 bool down) { game.after_key(std::span(&action, 1), down); },
            .finish_menu_up =
                [&game] {
                    return client::input::menu::finish_menu_up(game.menus, game.session, game.inputs,
                                                               game.state == GameState::Playing,
                                                               game.tuning.shown());
                },
            .finish_menu_key = [&game,
                                &context](client::menu::MenuKey key) { game.finish_menu_key(key, context); }};
}

}  // namespace

Game::GameResult Game::update(PluginContext& context) {
    const float dt = context.dt;
    screenshots.save(context.graphics_context, session ? &session->notices : nullptr, now);
    if (!frame_records.graphics_ready) return {};

    if (auto_graphics::step_down(settings, frame_records.frame_driver.graphics_check))
        apply_pref(client::settings::PrefTag::Graphics, context);
    client::app::display_upkeep(context.graphics_context, settings, config, inputs.window, hud_records,
                                saving, display_facts(state, session, menus, session_records, now, dt));
    const client::audio::SoundFacts heard = client::app::sound_facts(
        state, now, client::session::view_of(session), frame_records, cameras, settings, inputs.window,
        config, scenario.has_value(), menus.account_status,
        client::app::track_scene(client::session::view_of(session), context.scenes, scene));
    client::app::note_music(scenario, heard, frame_records, dt, sound.update(heard, dt));
    client::app::note_greeting(scenario, now, sound.greet(heard));
    client::app::menu_status(*this);
    client::app::put_countdown(session ? &session->countdown : nullptr,
                               sound.announce(heard, game::race::clock::current().now_ms()));
    client::app::pass_on(hud_records, scenario, heard, settings, dt, sound.step_held_mixes(heard, dt));
    client::app::advance_now(now, saving, state, session ? &session->backdrop : nullptr, dt);
    client::app::perf_lines(frame_records.perf, frame_records.frame_driver, config.gpu_profile,
                            {name(state), client::session::view_of(session), hooks.monotonic}, context, dt);
    client::app::exit_after(*this, context);
    if (saving.due(now))
        client::net::save_settings({saving, settings, account_records.account, room_link.room,
                                    session_link(client::session::room_of(session)), menus.status_line},
                                   now);
    tuning.update(static_cast<float>(now), sound.sound_tune, config.car,
                  client::app::panel_ui(hud_records, context.user_interfaces));
    pump_account(context);
    if (auto root = account_records.pump_updater(
            client::app::idle_in_menu(state, session ? &session->backdrop : nullptr)))
        client::app::relaunch_into(*this, *root);
    client::app::track_arrival(*this, context);
    client::app::room_link_upkeep(room_link, client::app::session_link(client::session::room_of(session)),
                                  context.dt, [this, &context](client::net::ServerMessage message) {
                                      handle_message(std::move(message), context);
                                      return session.has_value();
                                  });
    if (state != GameState::Playing) client::app::menu_pads(*this, context);
    if (const auto key = inputs.repeat_menu_key(state == GameState::MainMenu, dt)) menu_key(*key, context);
    inputs.rumble_pads(dt, state == GameState::Playing, settings.vibration);

    switch (state) {
        case GameState::MainMenu:
            if (!main_menu(context)) return {};
            break;
        case GameState::Handshaking:
            if (!handshaking(context)) return {};
            break;
        case GameState::Loading:
            loading(context);
            break;
        case GameState::Playing:
            if (!playing(context)) return {};
            break;
    }

    screenshots.interval(context.graphics_context, scene, config.debug_output_dir, config.screenshot_interval,
                         now);
    mirror_frames(scenario, state, context.graphics_context, scene, config, hooks, started_at);
    hud_seen(scenario, state, hud_records, context.user_interfaces, session, inputs.window, now);
    client::app::update_hud(hud_records, scenario, frame_records,
                            {state, now, session, session_records, room_link, menus, inputs, settings, tuning,
                             sound.sound_tune, frame_records.perf, account_records, config},
                            context);
    if (kelvane_impl::engine::Window* window = context.graphics_context.window()) window->request_redraw();
    return {};
}

bool Game::main_menu(PluginContext& context) {
    if (const std::optional<std::uint32_t> found = campaign_due(config, menus)) {
        leave(context.scenes);
        start_solo(context, *found);
        return false;
    }
    // The backdrop is drawn in the game scene; before the plug-in has made
    // one there is nothing to open it in.
    // A scenario bound for a campaign track walks the menu there over a bare
    // menu: no backdrop loads in its way.
    if (!session && scene && !loop_ending(context.loop_controller)) {
        if (scenario && scenario->scenario.campaign_track)
            frame_records.left_track = false;
        else
            client::app::start_backdrop(session, session_records, arrival, account_records.account,
                                        menus.menu, frame_records, context.resource_manager,
                                        scenario.has_value(), hooks.monotonic());
    }
    ask_backdrop_ghost(session, account_records);
    account_records.ask_selected_board(menus);
    if (session && session->backdrop.on &&
        track_textures_ready(textures, scenario, config, settings, session->identity))
        client::app::finish_loading(*this, context.scenes);
    if (scenario)
        scenario::main_menu_walk(client::app::menu_walk(*this, context),
                                 !frame_records.left_track && frame_records.settle_frames == 0);
    scenario::room_walk(client::app::walker(*this), hooks.monotonic());
    if (const std::optional<int> status =
            verdict_due(scenario, session, state, now, hooks.monotonic(), config))
        leave_and_exit(context.scenes, *status);
    return true;
}

bool Game::handshaking(PluginContext& context) {
    if (!session) return false;
    const auto fresh = [this] {
        return room_link.connect_message(config.claim_name, config.car, account_records.account, settings);
    };
    if (!client::session::handshake(*session, context.dt, hooks.monotonic(), fresh)) return true;
    const std::string server = room_link.server_text(config.server, config.official);
    give_up(context.scenes,
            fmt::format("no answer from {} after {} s", server, client::net::HANDSHAKE_LIMIT_S),
            "handshake timeout", fmt::format("{} did not answer", server));
    return true;
}

void Game::loading(PluginContext& context) {
    if (scenario && scenario->line_arrived(session ? &*session : nullptr)) begin_playing();
    if (session && frame_records.loading_frames >= 2 &&
        track_textures_ready(textures, scenario, config, settings, session->identity))
        client::app::finish_loading(*this, context.scenes);
    if (!session || !session->room.net) return;
    if (client::net::went_silent(*session->room.net, SILENT_LOAD_LIMIT_S, hooks.monotonic()))
        give_up(context.scenes, "server went silent while loading", "server silent during load",
                std::nullopt);
}

bool Game::playing(PluginContext& context) {
    if (scenario) scenario->key_script(session ? &*session : nullptr, now, key_hands(*this, context));
    client::app::watch_room(*this);
    if (inputs.play_keys(session, hud_records, menus.tab_view, room_link.room.own_id, settings))
        saving.changed(settings, menus.status_line, now);
    // The scripted walks act before the pads are read, as a player's own
    // hand would; one that left the track ends the step.
    if (scenario && session)
        scenario::room_menus_pause(*scenario, *session, inputs.input,
                                   room_finish(session_records, room_link, menus, now));
    scenario::room_walk(client::app::walker(*this), hooks.monotonic());
    if (scenario && session && scene)
        scenario->car_look_step(
            settings, session->own, context.scenes[*scene].graph, account_records.account,
            scenario::timeline_clock(hooks.monotonic(), started_at),
            [this, &context] {
                session::repaint_local_car(session, session_records, settings, account_records.account,
                                           context.scenes[*scene], tuning.car_params);
            },
            [this, &context](const std::string& name) {
                screenshots.capture(context.graphics_context, scene, config.debug_output_dir, name);
            });
    if (state != GameState::Playing) return false;
    if (!client::app::play(*this, context)) return false;
    client::session::shown_cars::follow_game_cars(session, room_link.room, hud_records.standings,
                                                  settings.cars_shown, now, context.scenes, scene);
    if (session) session->room.report_round_trip(now);
    if (const std::optional<int> status =
            verdict_due(scenario, session, state, now, hooks.monotonic(), config))
        leave_and_exit(context.scenes, *status);
    if (session && session->room.net &&
        client::net::went_silent(*session->room.net, client::net::SILENT_PLAY_LIMIT_S, hooks.monotonic()))
        give_up(context.scenes, "lost the server (10 s without a packet)", "server timed out",
                "Lost the connection to the room. Check your internet and try again.");
    return true;
}

void Game::give_up(kelvane_impl::scene::SceneContainer& scenes, std::string_view line, std::string_view cause,
                   std::optional<std::string> notice) {
    common::log::error(UPDATE_LOG, "{}", line);
    leave(scenes);
    if (!end_scenario_on_connection_error(scenario, hooks, cause) && notice)
        menus.menu_notice = std::move(*notice);
}

void Game::leave_and_exit(kelvane_impl::scene::SceneContainer& scenes, int status) {
    leave(scenes);
    exit_process(status);
}

}  // namespace client::app
