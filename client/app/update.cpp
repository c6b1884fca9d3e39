// The update step, once per engine step: `UPDATE_ROWS`, the step's rows in
// the order of its duty list, each naming its duty and the records the duty
// takes; the app state's row runs the table of the current state.
#include <cstdio>

#include <fmt/format.h>

#include "client/account/account_records.hpp"
#include "client/app/auto_graphics.hpp"
#include "client/app/carry_out.hpp"
#include "client/app/connection_error.hpp"
#include "client/app/exit_after.hpp"
#include "client/app/flows.hpp"
#include "client/app/game.hpp"
#include "client/app/account_events.hpp"
#include "client/app/key_flows.hpp"
#include "client/app/menu_status.hpp"
#include "client/app/play_input.hpp"
#include "client/app/relaunch.hpp"
#include "client/app/room_watch.hpp"
#include "client/app/server_message_handlers.hpp"
#include "client/app/settings_sharing.hpp"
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
using client::audio::SoundFacts;
using namespace client::app::flows;  // the records' names the flows' bundles use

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

// The update step's records, gathered once: each component's record (the
// game's one gathering, `game_records`), the engine's context and the
// plain values. No row takes the game itself.
using UpdateRecords = steps::Joined<GameRecords, steps::Records<PluginContext, Now, StepLength, StartedAt>>;

UpdateRecords update_records(Game& g, PluginContext& context, UpdateValues& values) {
    return UpdateRecords(
        game_records(g).with(context).with(values.now).with(values.dt).with(values.started_at));
}

// ---- the rows that carry out work across the game ----

// A graphics tier stepped down after slow frames, followed at once.
void step_graphics_down(const PrefApplying& r, Now now, PluginContext& context) {
    if (auto_graphics::step_down(r.get<GameSettings>(), r.get<FrameRecords>().frame_driver.graphics_check))
        apply_pref(r, client::settings::PrefTag::Graphics, now, context);
}

// The account's events of this step, asked to be carried out each in its
// order (`app::pump_account`).
void account_events(AccountRecords& account_records, Asked& asked, Now now) {
    pump_account(account_records, asked, now);
}

// The room link's step, each message asked to go to its handler
// (`app::handle_message`), in their order; a message whose handler ends
// the session leaves the messages after it to none.
using RoomPumping = steps::Records<RoomLink, SessionSlot, Asked>;
void pump_room_link(const RoomPumping& r, PluginContext& context) {
    Asked& asked = r.get<Asked>();
    room_link_upkeep(r.get<RoomLink>(), session_link(client::session::room_of(r.get<SessionSlot>())), context.dt,
                     [&asked](client::net::ServerMessage message) {
                         asked.ask(std::move(message));
                         return true;
                     });
}

// A menu key the player holds, repeated (`app::menu_key`).
void held_menu_key(const MenuKeying& r, PluginContext& context) {
    if (const auto key =
            r.get<InputRecords>().repeat_menu_key(r.get<GameState>() == GameState::MainMenu, context.dt))
        menu_key(r, *key);
}

// ---- the main menu's rows ----

// The campaign track `--campaign` names, taken once the player's progress
// is known (used once): the menu's backdrop asked to be left for it, which
// ends the step. A name no campaign track has stops the program.
steps::Goes start_campaign(ClientConfig& config, const MenuRecords& menus, Asked& asked) {
    std::optional<std::string>& campaign = config.campaign;
    if (!campaign || !menus.progress_known) return steps::Goes::on;
    const std::string id = *std::exchange(campaign, std::nullopt);
    const std::optional<std::uint32_t> found = client::content::campaign::index_of_id(id);
    if (!found) common::panic(fmt::format("no campaign track with id {}", id));
    asked.ask(asks::Leave{});
    asked.ask(asks::Solo{*found});
    return steps::Goes::ends;
}

// A scenario's walks of the menus, once the frames after leaving a track have settled.
void walk_the_menu(const MenuWalking& r) {
    const FrameRecords& frame_records = r.get<FrameRecords>();
    if (r.get<ScenarioSlot>())
        client::scenario::main_menu_walk(menu_walk(r),
                                         !frame_records.left_track && frame_records.settle_frames == 0);
}

// The pause menu walk's answer, once its keys' asks were carried out.
void walk_answered(ScenarioSlot& scenario, const GameSettings& settings, const GameState& state) {
    client::scenario::race_against_answered(scenario ? &*scenario : nullptr, settings, state == GameState::Playing);
}

// ---- what the app states' gates found, carried out ----

// The loading frames counted afresh once the session's model is in.
using LoadCounting = steps::Records<FrameRecords, SessionSlot>;
void count_loading_afresh(const LoadCounting& r, TexturesReady) {
    const SessionSlot& session = r.get<SessionSlot>();
    if (!session) common::panic("session");
    if (model_in(session->identity)) r.get<FrameRecords>().loading_frames = 0;
}

// The track's load finished (`app::finish_loading`).
std::optional<client::session::Loaded> finish_track(const LoadFinish& records, TexturesReady,
                                                    PluginContext& context, Now now) {
    return finish_loading(records, context.scenes, now);
}

// Play begins on the loaded track (`app::begin_playing`).
void begin_play(const Beginning& records, LineArrived, Now now) {
    begin_playing(records, now);
}

// The connection given up (`app::give_up`).
void give_up_connection(Asked& asked, const GiveUp& given_up) {
    give_up(asked, given_up.line, given_up.cause, given_up.notice);
}

// A scenario's verdict reached: the track asked to be left and the process ended.
void exit_on_verdict(Asked& asked, Verdict verdict) {
    asked.ask(asks::Leave{});
    asked.ask(asks::Exit{verdict.status});
}

// ---- play's rows ----

// A scripted key carried out: a key of play, or one to the finish menu.
using KeyScript = steps::Joined<FinishKeying, FinishSeeing, KeyAfter>;

// The scenario's key script, its keys carried out as the keyboard's,
// finish-menu keys as the finish menu takes them.
void key_script(const KeyScript& r, Now now) {
    ScenarioSlot& scenario = r.get<ScenarioSlot>();
    if (!scenario) return;
    const client::scenario::ScenarioRunner::KeyHands hands{
        .input = r.get<InputRecords>().input,
        .after_key = [r, now](client::settings::Action action,
                              bool down) { after_key(r, std::span(&action, 1), down, now); },
        .finish_menu_up = [r] { return finish_menu_up(r); },
        .finish_menu_key = [r, now](client::menu::MenuKey key) { finish_menu_key(r, key, now); }};
    scenario->key_script(client::session::view_of(r.get<SessionSlot>()), now.s, hands);
}

// ---- the app states' tables ----

// A scenario's verdict, in the main menu and in play: once reached, the
// track left and the process ended.
// clang-format off
constexpr auto VERDICT_ROWS = steps::rows(
    gate<&verdict_reached>,
    row<&exit_on_verdict>,
    CARRY_OUT);
// clang-format on

// The main menu: a `--campaign` track started (the end of the step), the
// backdrop opened, asked for its ghost and played once loaded, the
// selected board asked for, then a scenario's walks and verdict.
// clang-format off
constexpr auto MAIN_MENU_ROWS = steps::rows(
    row<&start_campaign>,
    row<&open_backdrop>,
    row<&backdrop_wait>,
    row<&client::session::ask_backdrop_ghost>,
    row<&client::account::ask_selected_board>,
    steps::rows(
        gate<&backdrop_ready>,
        row<&count_loading_afresh>,
        gate<&finish_track>,
        row<&ask_after_loading>,
        CARRY_OUT),
    row<&walk_the_menu>,
    CARRY_OUT,
    row<&walk_answered>,
    row<&walk_the_room>,
    VERDICT_ROWS);
// clang-format on

// The handshake: without a session the step ends; Connect sent again
// while the room does not answer, given up past the limit.
// clang-format off
constexpr auto HANDSHAKING_ROWS = steps::rows(
    gate<&handshake_session>,
    steps::rows(
        gate<&handshake_timed_out>,
        row<&give_up_connection>,
        CARRY_OUT));
// clang-format on

// Loading a track: play begins once a scenario's racing line arrived, the
// load finishes after its two frames and its textures, and a room that
// went silent is given up.
// clang-format off
constexpr auto LOADING_ROWS = steps::rows(
    steps::rows(
        gate<&racing_line_arrived>,
        row<&begin_play>),
    steps::rows(
        gate<&track_ready>,
        row<&count_loading_afresh>,
        gate<&finish_track>,
        row<&ask_after_loading>,
        CARRY_OUT),
    steps::rows(
        gate<&silent_while_loading>,
        row<&give_up_connection>,
        CARRY_OUT));
// clang-format on

// Play: the scenario's key script, a watched room, the keys of play, the
// scripted walks and the car's look (which act before the pads are read,
// as a player's own hand would); then, while the game still plays, the
// pads and the actions, the room's cars, the verdict and the room's silence.
// clang-format off
constexpr auto PLAYING_ROWS = steps::rows(
    row<&key_script>,
    CARRY_OUT,
    row<&watch_room>,
    row<&keys_of_play>,
    row<&room_menus_pause>,
    row<&walk_the_room>,
    row<&car_look>,
    gate<&still_playing>,
    row<&play>,
    CARRY_OUT,
    row<&follow_cars>,
    VERDICT_ROWS,
    steps::rows(
        gate<&silent_in_play>,
        row<&give_up_connection>,
        CARRY_OUT));
// clang-format on

// The work of the current app state, its table over the step's records;
// the step ends where the state's table ends it (loading never does). What
// a row asked for before it ended the table (a track left for the next
// one, a campaign start) is carried out before the step ends.
steps::Goes app_state(const UpdateRecords& records) {
    steps::Goes goes = steps::Goes::on;
    switch (records.get<GameState>()) {
        case GameState::MainMenu:
            goes = steps::run(MAIN_MENU_ROWS, records);
            break;
        case GameState::Handshaking:
            goes = steps::run(HANDSHAKING_ROWS, records);
            break;
        case GameState::Loading:
            steps::run(LOADING_ROWS, records);
            break;
        case GameState::Playing:
            goes = steps::run(PLAYING_ROWS, records);
            break;
    }
    steps::run(CARRY_OUT, records);
    return goes;
}

// The update step's rows, in the order of its duty list. The graphics gate
// ends the step until the graphics are ready and hands the rows after it
// the graphics context; the sound's facts are heard once for its rows; the
// app state's row ends the step where its table does.
// clang-format off
constexpr auto UPDATE_ROWS = steps::rows(
    row<&hand_off_shots>,
    gate<&graphics_ready>,
    row<&step_graphics_down>,
    CARRY_OUT,
    row<&upkeep_display>,
    gate<&hear>,
    row<&play_music>,
    row<&greet>,
    row<&menu_status>,
    row<&announce>,
    row<&held_mixes>,
    row<&run_time>,
    row<&write_perf_lines>,
    row<&exit_after>,
    CARRY_OUT,
    row<&save_when_due>,
    row<&step_tune_panel>,
    row<&account_events>,
    CARRY_OUT,
    row<&check_updater>,
    row<&track_arrival>,
    CARRY_OUT,
    row<&pump_room_link>,
    CARRY_OUT,
    row<&tell_round_trip>,
    row<&menu_pads>,
    CARRY_OUT,
    row<&held_menu_key>,
    CARRY_OUT,
    row<&rumble_pads>,
    row<&app_state>,
    row<&interval_shots>,
    row<&mirror_frames>,
    row<&hud_seen>,
    row<&step_hud>,
    row<&redraw>);
// clang-format on

}  // namespace

Game::GameResult Game::update(PluginContext& context) {
    UpdateValues values = update_values(now, started_at, context);
    steps::run(UPDATE_ROWS, update_records(*this, context, values));
    return {};
}

void give_up(Asked& asked, std::string_view line, std::string_view cause, std::optional<common::OwnText> notice) {
    common::log::error(UPDATE_LOG, "{}", line);
    asked.ask(asks::Leave{});
    asked.ask(asks::GivenUp{std::string(cause), std::move(notice)});
}

}  // namespace client::app
