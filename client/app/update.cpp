// The update step, once per engine step: `UPDATE_ROWS`, the step's rows in
// the order of its duty list, each naming its duty and the records the duty
// takes; the app state's row runs the table of the current state.
#include <cstdio>

#include <fmt/format.h>

#include "client/account/account_records.hpp"
#include "client/app/auto_graphics.hpp"
#include "client/app/connection_error.hpp"
#include "client/app/game.hpp"
#include "client/app/menu_status.hpp"
#include "client/app/play_input.hpp"
#include "client/app/relaunch.hpp"
#include "client/app/room_watch.hpp"
#include "client/app/session_flow.hpp"
#include "client/app/track_arrival.hpp"
#include "client/app/update_duties.hpp"
#include "client/app/update_values.hpp"
#include "client/app/upkeep.hpp"
#include "client/app/walk_in_game.hpp"
#include "client/content/campaign.hpp"
#include "client/input/menu/finish_input.hpp"
#include "client/input/session_links.hpp"
#include "client/scenario/menu_walks.hpp"
#include "client/scenario/runner.hpp"
#include "client/session/backdrop.hpp"
#include "client/session/room_join.hpp"
#include "common/log.hpp"
#include "common/panic.hpp"
#include "common/step_rows.hpp"

namespace client::app {

namespace {

namespace steps = common::steps;
using steps::gate;
using steps::row;
using PluginContext = kelvane_impl::engine::PluginContext;
using GraphicsContext = kelvane_impl::engine::GraphicsContext;
using client::account::AccountRecords;
using client::audio::GameAudio;
using client::audio::SoundFacts;
using client::hud::HudRecords;
using client::input::InputRecords;
using client::menu::MenuRecords;
using client::net::RoomLink;
using client::session::SessionRecords;
using client::session::TrackArrival;
using client::session::camera::CameraRecords;
using client::settings::GameSettings;
using client::settings::SettingsSaving;
using client::settings::tune_panel::TuningRecords;

constexpr std::string_view UPDATE_LOG = "velarkin_client";

// The step's plain values, each a record of its own.
struct UpdateValues {
    Now now;
    StepLength dt;
    StartedAt started_at;
};

UpdateValues update_values(double& now, std::chrono::steady_clock::time_point started_at,
                           const PluginContext& context) {
    return {.now = {now}, .dt = {context.dt}, .started_at = {started_at}};
}

// The update step's records, gathered once: the game's own for the rows
// that carry out work across it, the engine's context, the plain values
// and each component's record.
auto update_records(Game& g, PluginContext& context, UpdateValues& values) {
    return steps::Records{g,
                          context,
                          values.now,
                          values.dt,
                          values.started_at,
                          g.state,
                          g.session,
                          g.scenario,
                          g.scene,
                          g.config,
                          g.settings,
                          g.tuning,
                          g.hud_records,
                          g.sound,
                          g.menus,
                          g.account_records,
                          g.room_link,
                          g.session_records,
                          g.arrival,
                          g.frame_records,
                          g.cameras,
                          g.saving,
                          g.inputs,
                          g.hooks,
                          g.screenshots};
}

// ---- the rows that carry out work across the game ----

// A graphics tier stepped down after slow frames, followed at once.
void step_graphics_down(Game& g, PluginContext& context) {
    if (auto_graphics::step_down(g.settings, g.frame_records.frame_driver.graphics_check))
        g.apply_pref(client::settings::PrefTag::Graphics, context);
}

// The account's events of this step, each carried out (`Game::pump_account`).
void pump_account(Game& g, PluginContext& context) {
    g.pump_account(context);
}

// The room link's step, each message to `Game::handle_message` until one
// ends the session.
void pump_room_link(Game& g, PluginContext& context) {
    room_link_upkeep(g.room_link, session_link(client::session::room_of(g.session)), context.dt,
                     [&g, &context](client::net::ServerMessage message) {
                         g.handle_message(std::move(message), context);
                         return g.session.has_value();
                     });
}

// A menu key the player holds, repeated (`Game::menu_key`).
void held_menu_key(Game& g, PluginContext& context) {
    if (const auto key = g.inputs.repeat_menu_key(g.state == GameState::MainMenu, context.dt))
        g.menu_key(*key, context);
}

// ---- the main menu's rows ----

// The campaign track `--campaign` names, taken once the player's progress
// is known (used once): the menu left for it, which ends the step. A name
// no campaign track has stops the program.
steps::Goes start_campaign(Game& g, PluginContext& context) {
    if (!g.config.campaign || !g.menus.progress_known) return steps::Goes::on;
    const std::string id = *std::exchange(g.config.campaign, std::nullopt);
    const std::optional<std::uint32_t> found = client::content::campaign::index_of_id(id);
    if (!found) common::panic(fmt::format("no campaign track with id {}", id));
    g.leave(context.scenes);
    g.start_solo(context, *found);
    return steps::Goes::ends;
}

// The backdrop's track loaded once its textures are ready: play begins on it.
void finish_backdrop(Game& g, PluginContext& context) {
    if (g.session && g.session->backdrop.on &&
        track_textures_ready(g.textures, g.scenario, g.config, g.settings, g.session->identity))
        finish_loading(g, context.scenes);
}

// A scenario's walks of the menus, once the frames after leaving a track have settled.
void walk_the_menu(Game& g, PluginContext& context) {
    if (g.scenario)
        client::scenario::main_menu_walk(menu_walk(g, context),
                                         !g.frame_records.left_track && g.frame_records.settle_frames == 0);
}

// A scenario's verdict reached: the track left and the process ended.
void verdict(Game& g, PluginContext& context) {
    if (const std::optional<int> status =
            verdict_due(g.scenario, g.session, g.state, g.now, g.hooks, g.config))
        g.leave_and_exit(context.scenes, *status);
}

// ---- the handshake's row ----

// Connect sent again while the room does not answer; given up after the limit.
void handshake(Game& g, client::session::Session& session, PluginContext& context) {
    const auto fresh = [&g] {
        return g.room_link.connect_message(g.config.claim_name, g.config.car, g.account_records.account,
                                           g.settings);
    };
    if (!client::session::handshake(session, context.dt, g.hooks.monotonic(), fresh)) return;
    const std::string server = g.room_link.server_text(g.config.server, g.config.official);
    g.give_up(
        context.scenes, fmt::format("no answer from {} after {} s", server, client::net::HANDSHAKE_LIMIT_S),
        "handshake timeout", common::OwnText::format("{} did not answer", common::ShownText::cut(server)));
}

// ---- the loading's rows ----

// A scenario's racing line arrived: play begins.
void line_arrived(Game& g) {
    if (g.scenario &&
        g.scenario->line_arrived(client::scenario::session_seen(g.session ? &*g.session : nullptr)))
        g.begin_playing();
}

// The track's loading finished after its two frames and its textures.
void finish_track_loading(Game& g, PluginContext& context) {
    if (g.session && g.frame_records.loading_frames >= 2 &&
        track_textures_ready(g.textures, g.scenario, g.config, g.settings, g.session->identity))
        finish_loading(g, context.scenes);
}

// A room that went silent while the track loads, given up.
void silent_while_loading(Game& g, PluginContext& context) {
    if (!g.session || !g.session->room.net) return;
    if (client::net::went_silent(*g.session->room.net, SILENT_LOAD_LIMIT_S, g.hooks.monotonic()))
        g.give_up(context.scenes, "server went silent while loading", "server silent during load",
                  std::nullopt);
}

// ---- play's rows ----

// The scenario's key script, its keys carried out as the keyboard's,
// finish-menu keys as the finish menu takes them.
void key_script(Game& g, PluginContext& context) {
    if (!g.scenario) return;
    const client::scenario::ScenarioRunner::KeyHands hands{
        .input = g.inputs.input,
        .after_key = [&g](client::settings::Action action,
                          bool down) { g.after_key(std::span(&action, 1), down); },
        .finish_menu_up =
            [&g] {
                return client::input::menu::finish_menu_up(g.menus, client::input::play_seen(g.session),
                                                           g.inputs, g.state == GameState::Playing,
                                                           g.tuning.shown());
            },
        .finish_menu_key = [&g, &context](client::menu::MenuKey key) { g.finish_menu_key(key, context); }};
    g.scenario->key_script(client::scenario::session_seen(g.session ? &*g.session : nullptr), g.now, hands);
}

// The room lost in play, given up.
void silent_in_play(Game& g, PluginContext& context) {
    if (g.session && g.session->room.net &&
        client::net::went_silent(*g.session->room.net, client::net::SILENT_PLAY_LIMIT_S, g.hooks.monotonic()))
        g.give_up(context.scenes, "lost the server (10 s without a packet)", "server timed out",
                  common::OwnText("Lost the connection to the room. Check your internet and try again."));
}

// ---- the app states' tables ----

// The main menu: a `--campaign` track started (the end of the step), the
// backdrop opened, asked for its ghost and played once loaded, the
// selected board asked for, then a scenario's walks and verdict.
// clang-format off
constexpr auto MAIN_MENU_ROWS = steps::rows(
    row<&start_campaign, Game, PluginContext>,
    row<&open_backdrop, SessionSlot, SessionRecords, TrackArrival, AccountRecords, MenuRecords,
        FrameRecords, ScenarioSlot, SceneSlot, GameHooks, PluginContext>,
    row<&backdrop_wait, HudRecords, SessionSlot>,
    row<&client::session::ask_backdrop_ghost, SessionSlot, AccountRecords>,
    row<&client::account::ask_selected_board, AccountRecords, MenuRecords>,
    row<&finish_backdrop, Game, PluginContext>,
    row<&walk_the_menu, Game, PluginContext>,
    row<&walk_the_room, ScenarioSlot, SessionSlot, GameState, ClientConfig, InputRecords, GameHooks>,
    row<&verdict, Game, PluginContext>);
// clang-format on

// The handshake: without a session the step ends.
// clang-format off
constexpr auto HANDSHAKING_ROWS = steps::rows(
    gate<&handshake_session, SessionSlot>,
    row<&handshake, Game, client::session::Session, PluginContext>);
// clang-format on

// Loading a track.
// clang-format off
constexpr auto LOADING_ROWS = steps::rows(
    row<&line_arrived, Game>,
    row<&finish_track_loading, Game, PluginContext>,
    row<&silent_while_loading, Game, PluginContext>);
// clang-format on

// Play: the scenario's key script, a watched room, the keys of play, the
// scripted walks and the car's look (which act before the pads are read,
// as a player's own hand would); then, while the game still plays, the
// pads and the actions, the room's cars, the verdict and the room's silence.
// clang-format off
constexpr auto PLAYING_ROWS = steps::rows(
    row<&key_script, Game, PluginContext>,
    row<&watch_room, Game>,
    row<&keys_of_play, InputRecords, SessionSlot, HudRecords, MenuRecords, RoomLink, GameSettings,
        SettingsSaving, Now>,
    row<&room_menus_pause, ScenarioSlot, SessionSlot, InputRecords, SessionRecords, RoomLink, MenuRecords,
        Now>,
    row<&walk_the_room, ScenarioSlot, SessionSlot, GameState, ClientConfig, InputRecords, GameHooks>,
    row<&car_look, ScenarioSlot, SessionSlot, SceneSlot, GameSettings, AccountRecords, SessionRecords,
        TuningRecords, Screenshots, ClientConfig, GameHooks, StartedAt, PluginContext>,
    gate<&still_playing, GameState>,
    row<&play, Game, PluginContext>,
    row<&follow_cars, SessionSlot, RoomLink, HudRecords, GameSettings, Now, SceneSlot, PluginContext>,
    row<&verdict, Game, PluginContext>,
    row<&silent_in_play, Game, PluginContext>);
// clang-format on

// The work of the current app state, its table over the step's records;
// the step ends where the state's table ends it (loading never does).
steps::Goes app_state(Game& g, PluginContext& context) {
    UpdateValues values = update_values(g.now, g.started_at, context);
    const auto records = update_records(g, context, values);
    switch (g.state) {
        case GameState::MainMenu:
            return steps::run(MAIN_MENU_ROWS, records);
        case GameState::Handshaking:
            return steps::run(HANDSHAKING_ROWS, records);
        case GameState::Loading:
            steps::run(LOADING_ROWS, records);
            return steps::Goes::on;
        case GameState::Playing:
            return steps::run(PLAYING_ROWS, records);
    }
    return steps::Goes::on;
}

// The update step's rows, in the order of its duty list. The graphics gate
// ends the step until the graphics are ready and hands the rows after it
// the graphics context; the sound's facts are heard once for its rows; the
// app state's row ends the step where its table does.
// clang-format off
constexpr auto UPDATE_ROWS = steps::rows(
    row<&hand_off_shots, Screenshots, PluginContext, SessionSlot, Now>,
    gate<&graphics_ready, FrameRecords, PluginContext>,
    row<&step_graphics_down, Game, PluginContext>,
    row<&upkeep_display, GraphicsContext, GameSettings, ClientConfig, InputRecords, HudRecords,
        SettingsSaving, GameState, SessionSlot, MenuRecords, SessionRecords, Now, StepLength>,
    gate<&hear, GameState, Now, SessionSlot, FrameRecords, CameraRecords, GameSettings, InputRecords,
        ClientConfig, ScenarioSlot, MenuRecords, PluginContext, SceneSlot>,
    row<&play_music, GameAudio, ScenarioSlot, SoundFacts, FrameRecords, StepLength>,
    row<&greet, GameAudio, ScenarioSlot, SoundFacts, Now>,
    row<&menu_status, RoomLink, SessionSlot, GameState, MenuRecords, AccountRecords, ClientConfig,
        GameHooks>,
    row<&announce, GameAudio, SessionSlot, SoundFacts>,
    row<&held_mixes, GameAudio, HudRecords, ScenarioSlot, SoundFacts, GameSettings, StepLength>,
    row<&run_time, Now, SettingsSaving, GameState, SessionSlot, StepLength>,
    row<&write_perf_lines, FrameRecords, ClientConfig, GameState, SessionSlot, GameHooks, PluginContext,
        StepLength>,
    row<&exit_after, Game, PluginContext>,
    row<&save_when_due, SettingsSaving, GameSettings, AccountRecords, RoomLink, SessionSlot, MenuRecords,
        Now>,
    row<&step_tune_panel, TuningRecords, Now, GameAudio, ClientConfig, HudRecords, PluginContext>,
    row<&pump_account, Game, PluginContext>,
    row<&check_updater, AccountRecords, GameState, SessionSlot, SettingsSaving, GameSettings, RoomLink,
        MenuRecords, Now, TuningRecords, GameAudio, ClientConfig, GameHooks>,
    row<&track_arrival, Game, PluginContext>,
    row<&pump_room_link, Game, PluginContext>,
    row<&tell_round_trip, SessionSlot, Now>,
    row<&menu_pads, Game, PluginContext>,
    row<&held_menu_key, Game, PluginContext>,
    row<&rumble_pads, InputRecords, StepLength, GameState, GameSettings>,
    row<&app_state, Game, PluginContext>,
    row<&interval_shots, Screenshots, GraphicsContext, SceneSlot, ClientConfig, Now>,
    row<&mirror_frames, ScenarioSlot, GraphicsContext, SceneSlot, ClientConfig, GameState, GameHooks,
        StartedAt>,
    row<&hud_seen, ScenarioSlot, HudRecords, PluginContext, SessionSlot, InputRecords, GameState, Now>,
    row<&step_hud, HudRecords, ScenarioSlot, FrameRecords, PluginContext, GameState, Now, SessionSlot,
        SessionRecords, RoomLink, MenuRecords, InputRecords, GameSettings, TuningRecords, GameAudio,
        AccountRecords, ClientConfig>,
    row<&redraw, GraphicsContext>);
// clang-format on

}  // namespace

Game::GameResult Game::update(PluginContext& context) {
    UpdateValues values = update_values(now, started_at, context);
    steps::run(UPDATE_ROWS, update_records(*this, context, values));
    return {};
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
