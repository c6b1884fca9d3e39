// The update step, once per engine step: the duties of every state in their
// order, the work of the current app state, then the frame tail, one row of
// `UPDATE_DUTIES` a duty (the hook set is component_hooks.hpp's).
#include <array>
#include <cstdio>
#include <variant>

#include <fmt/format.h>

#include "client/app/auto_graphics.hpp"
#include "client/app/component_hooks.hpp"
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
std::optional<int> verdict_due(Game& game) {
    if (!game.scenario) return std::nullopt;
    const std::optional<session::Session>& session = game.session;
    const bool judged = session && session->run && session->track && game.state != GameState::Loading;
    return game.scenario->update(judged ? &*session->run : nullptr, game.state == GameState::MainMenu,
                                 game.now, game.hooks.monotonic(), game.config.exit_on_complete);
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

// Whether the menu's backdrop track is being loaded: the scene's model is
// asked for and play has not begun on it.
bool backdrop_loads(const std::optional<session::Session>& session) {
    return session && session->backdrop.on && session->identity.pending_model.has_value();
}

// The record ghost the menu's backdrop drives, asked for once.
void ask_backdrop_ghost(session::BackdropSide& backdrop, const session::TrackIdentity& identity,
                        account::AccountRecords& account_records) {
    if (backdrop.on && !backdrop.ghost_asked && identity.board_track)
        backdrop.ghost_asked = account_records.ask_backdrop_ghost(*identity.board_track);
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
                    return client::input::menu::finish_menu_up(
                        game.menus, client::session::view_of(game.session), game.inputs,
                        game.state == GameState::Playing, game.tuning.shown());
                },
            .finish_menu_key = [&game,
                                &context](client::menu::MenuKey key) { game.finish_menu_key(key, context); }};
}

}  // namespace

// ---- the update step's duties ----

Goes Shots::update::hand_off(UpdateStep& step) {
    Game& g = step.game;
    g.screenshots.save(step.context.graphics_context, g.session ? &g.session->notices : nullptr, g.now);
    return Goes::on;
}

Goes Own::update::graphics_gate(UpdateStep& step) {
    return step.game.frame_records.graphics_ready ? Goes::on : Goes::ends;
}

Goes Own::update::graphics_step_down(UpdateStep& step) {
    Game& g = step.game;
    if (auto_graphics::step_down(g.settings, g.frame_records.frame_driver.graphics_check))
        g.apply_pref(client::settings::PrefTag::Graphics, step.context);
    return Goes::on;
}

Goes Own::update::display_upkeep(UpdateStep& step) {
    Game& g = step.game;
    const DisplayFacts facts{.playing = g.state == GameState::Playing,
                             .session = client::session::view_of(g.session),
                             .finish_menu = g.menus.finish_menu.has_value(),
                             .watch_replay = g.session_records.watch_replay.has_value(),
                             .now = g.now,
                             .dt = step.dt};
    client::app::display_upkeep(step.context.graphics_context, g.settings, g.config, g.inputs.window,
                                g.hud_records, g.saving, facts);
    return Goes::on;
}

Goes Sound::update::hear(UpdateStep& step) {
    Game& g = step.game;
    step.heard = client::app::sound_facts(
        g.state, g.now, client::session::view_of(g.session), g.frame_records, g.cameras, g.settings,
        g.inputs.window, g.config, g.scenario.has_value(), g.menus.account_status,
        client::app::track_scene(client::session::view_of(g.session), step.context.scenes, g.scene));
    return Goes::on;
}

Goes Sound::update::music(UpdateStep& step) {
    Game& g = step.game;
    client::app::note_music(g.scenario, *step.heard, g.frame_records, step.dt,
                            g.sound.update(*step.heard, step.dt));
    return Goes::on;
}

Goes Sound::update::greeting(UpdateStep& step) {
    Game& g = step.game;
    client::app::note_greeting(g.scenario, g.now, g.sound.greet(*step.heard));
    return Goes::on;
}

Goes Link::update::menu_status(UpdateStep& step) {
    client::app::menu_status(step.game);
    return Goes::on;
}

Goes Sound::update::countdown_and_cues(UpdateStep& step) {
    Game& g = step.game;
    client::app::put_countdown(g.session ? &g.session->countdown : nullptr,
                               g.sound.announce(*step.heard, game::race::clock::current().now_ms()));
    return Goes::on;
}

Goes Sound::update::held_mixes(UpdateStep& step) {
    Game& g = step.game;
    client::app::pass_on(g.hud_records, g.scenario, *step.heard, g.settings, step.dt,
                         g.sound.step_held_mixes(*step.heard, step.dt));
    return Goes::on;
}

Goes Own::update::running_time(UpdateStep& step) {
    Game& g = step.game;
    client::app::advance_now(g.now, g.saving, g.state, g.session ? &g.session->backdrop : nullptr, step.dt);
    return Goes::on;
}

Goes Frame::update::perf_lines(UpdateStep& step) {
    Game& g = step.game;
    client::app::perf_lines(g.frame_records.perf, g.frame_records.frame_driver, g.config.gpu_profile,
                            {name(g.state), client::session::view_of(g.session), g.hooks.monotonic},
                            step.context, step.dt);
    return Goes::on;
}

Goes Own::update::exit_after(UpdateStep& step) {
    client::app::exit_after(step.game, step.context);
    return Goes::on;
}

Goes Saving::update::due_save(UpdateStep& step) {
    Game& g = step.game;
    if (g.saving.due(g.now))
        client::net::save_settings({g.saving, g.settings, g.account_records.account, g.room_link.room,
                                    session_link(client::session::room_of(g.session)), g.menus.status_line},
                                   g.now);
    return Goes::on;
}

Goes Tuning::update::panel(UpdateStep& step) {
    Game& g = step.game;
    g.tuning.update(static_cast<float>(g.now), g.sound.sound_tune, g.config.car,
                    client::app::panel_ui(g.hud_records, step.context.user_interfaces));
    return Goes::on;
}

Goes Account::update::pump(UpdateStep& step) {
    step.game.pump_account(step.context);
    return Goes::on;
}

Goes Account::update::updater(UpdateStep& step) {
    Game& g = step.game;
    if (auto root = g.account_records.pump_updater(
            client::app::idle_in_menu(g.state, g.session ? &g.session->backdrop : nullptr)))
        client::app::relaunch_into(g, *root);
    return Goes::on;
}

Goes Arrival::update::arrival(UpdateStep& step) {
    client::app::track_arrival(step.game, step.context);
    return Goes::on;
}

Goes Link::update::link(UpdateStep& step) {
    Game& g = step.game;
    kelvane_impl::engine::PluginContext& context = step.context;
    client::app::room_link_upkeep(g.room_link, client::app::session_link(client::session::room_of(g.session)),
                                  context.dt, [&g, &context](client::net::ServerMessage message) {
                                      g.handle_message(std::move(message), context);
                                      return g.session.has_value();
                                  });
    // Whatever the app's state: a driver who watches the room, has finished
    // or sits in the pause menu still tells the room its round trip, and so
    // learns when the room no longer knows it.
    if (g.session) g.session->room.report_round_trip(g.now);
    return Goes::on;
}

Goes Inputs::update::menu_pads(UpdateStep& step) {
    if (step.game.state != GameState::Playing) client::app::menu_pads(step.game, step.context);
    return Goes::on;
}

Goes Inputs::update::held_menu_key(UpdateStep& step) {
    Game& g = step.game;
    if (const auto key = g.inputs.repeat_menu_key(g.state == GameState::MainMenu, step.dt))
        g.menu_key(*key, step.context);
    return Goes::on;
}

Goes Inputs::update::rumble(UpdateStep& step) {
    Game& g = step.game;
    g.inputs.rumble_pads(step.dt, g.state == GameState::Playing, g.settings.vibration);
    return Goes::on;
}

// The work of the current app state; the step ends where the state's own
// list ends it.
Goes Own::update::app_state(UpdateStep& step) {
    Game& g = step.game;
    switch (g.state) {
        case GameState::MainMenu:
            return g.main_menu(step.context) ? Goes::on : Goes::ends;
        case GameState::Handshaking:
            return g.handshaking(step.context) ? Goes::on : Goes::ends;
        case GameState::Loading:
            g.loading(step.context);
            return Goes::on;
        case GameState::Playing:
            return g.playing(step.context) ? Goes::on : Goes::ends;
    }
    return Goes::on;
}

Goes Shots::update::interval(UpdateStep& step) {
    Game& g = step.game;
    g.screenshots.interval(step.context.graphics_context, g.scene, g.config.debug_output_dir,
                           g.config.screenshot_interval, g.now);
    return Goes::on;
}

// The mirror box's check of the frame just drawn in play, on the scenario's
// timeline (the clock read only when it runs).
Goes Scenario::update::mirror_frames(UpdateStep& step) {
    Game& g = step.game;
    if (!g.scenario || !g.scene || g.state != GameState::Playing) return Goes::on;
    see_mirror_frames(*g.scenario, step.context.graphics_context, *g.scene, g.config.debug_output_dir,
                      scenario::timeline_clock(g.hooks.monotonic(), g.started_at));
    return Goes::on;
}

// What the scenario sees of the HUD built in play.
Goes Scenario::update::hud_seen(UpdateStep& step) {
    Game& g = step.game;
    if (!g.scenario || !g.hud_records.hud || g.state != GameState::Playing) return Goes::on;
    if (const auto* hud_ui = step.context.user_interfaces.at(g.hud_records.ui))
        g.scenario->hud_seen(*g.hud_records.hud, hud_ui->ui, client::session::view_of(g.session),
                             g.inputs.window.screen_size, g.now);
    return Goes::on;
}

Goes Hud::update::update_hud(UpdateStep& step) {
    Game& g = step.game;
    client::app::update_hud(g.hud_records, g.scenario, g.frame_records, client::app::hud_reads(g),
                            step.context);
    return Goes::on;
}

Goes Own::update::redraw(UpdateStep& step) {
    if (kelvane_impl::engine::Window* window = step.context.graphics_context.window())
        window->request_redraw();
    return Goes::on;
}

// The update step's duties, in the order of its duty list; the rows that
// end the step are the graphics gate and the app state's work.
constexpr auto UPDATE_DUTIES = std::to_array<Duty<UpdateStep>>({
    &Shots::update::hand_off,
    &Own::update::graphics_gate,
    &Own::update::graphics_step_down,
    &Own::update::display_upkeep,
    &Sound::update::hear,
    &Sound::update::music,
    &Sound::update::greeting,
    &Link::update::menu_status,
    &Sound::update::countdown_and_cues,
    &Sound::update::held_mixes,
    &Own::update::running_time,
    &Frame::update::perf_lines,
    &Own::update::exit_after,
    &Saving::update::due_save,
    &Tuning::update::panel,
    &Account::update::pump,
    &Account::update::updater,
    &Arrival::update::arrival,
    &Link::update::link,
    &Inputs::update::menu_pads,
    &Inputs::update::held_menu_key,
    &Inputs::update::rumble,
    &Own::update::app_state,
    &Shots::update::interval,
    &Scenario::update::mirror_frames,
    &Scenario::update::hud_seen,
    &Hud::update::update_hud,
    &Own::update::redraw,
});

Game::GameResult Game::update(PluginContext& context) {
    UpdateStep step{.game = *this, .context = context, .dt = context.dt, .heard = std::nullopt};
    run_duties(UPDATE_DUTIES, step);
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
    // A backdrop that waits for its download, or none to open, is no load
    // for the menu to wait on.
    if (!backdrop_loads(session)) hud_records.backdrop_loading = false;
    if (session) ask_backdrop_ghost(session->backdrop, session->identity, account_records);
    account_records.ask_selected_board(menus);
    if (session && session->backdrop.on &&
        track_textures_ready(textures, scenario, config, settings, session->identity))
        client::app::finish_loading(*this, context.scenes);
    if (scenario)
        scenario::main_menu_walk(client::app::menu_walk(*this, context),
                                 !frame_records.left_track && frame_records.settle_frames == 0);
    scenario::room_walk(client::app::walker(*this), hooks.monotonic());
    if (const std::optional<int> status = verdict_due(*this)) leave_and_exit(context.scenes, *status);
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
            "handshake timeout", common::OwnText::format("{} did not answer", common::ShownText::cut(server)));
    return true;
}

void Game::loading(PluginContext& context) {
    if (scenario && scenario->line_arrived(client::session::view_of(session))) begin_playing();
    if (session && frame_records.loading_frames >= 2 &&
        track_textures_ready(textures, scenario, config, settings, session->identity))
        client::app::finish_loading(*this, context.scenes);
    if (!session || !session->room.net) return;
    if (client::net::went_silent(*session->room.net, SILENT_LOAD_LIMIT_S, hooks.monotonic()))
        give_up(context.scenes, "server went silent while loading", "server silent during load",
                std::nullopt);
}

bool Game::playing(PluginContext& context) {
    if (scenario) scenario->key_script(client::session::view_of(session), now, key_hands(*this, context));
    client::app::watch_room(*this);
    if (inputs.play_keys(session ? &session->notices : nullptr, client::session::view_of(session),
                         hud_records, menus.tab_view, room_link.room.own_id, settings))
        saving.changed(settings, menus.status_line, now);
    // The scripted walks act before the pads are read, as a player's own
    // hand would; one that left the track ends the step.
    if (scenario && session)
        scenario::room_menus_pause(*scenario, client::session::view_of(*session), inputs.input,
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
    if (const std::optional<int> status = verdict_due(*this)) leave_and_exit(context.scenes, *status);
    if (session && session->room.net &&
        client::net::went_silent(*session->room.net, client::net::SILENT_PLAY_LIMIT_S, hooks.monotonic()))
        give_up(context.scenes, "lost the server (10 s without a packet)", "server timed out",
                common::OwnText("Lost the connection to the room. Check your internet and try again."));
    return true;
}

void Game::give_up(kelvane_impl::scene::SceneContainer& scenes, std::string_view line, std::string_view cause,
                   std::optional<common::OwnText> notice) {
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
