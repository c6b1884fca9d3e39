// Each kind of ask carried out by the flow that does its work, handed only
// that flow's records.
#include "client/app/carry_out.hpp"

#include "client/app/connection_error.hpp"
#include "client/app/game.hpp"
#include "client/app/screenshot.hpp"
#include "client/input/menu/menu_actions.hpp"
#include "common/panic.hpp"
#include "game/race/race_time.hpp"
#include "kelvane-impl/renderer/renderer.hpp"

namespace client::app::carried {

void act(client::menu::MenuAction action, const MenuActing& records, Now now, PluginContext& context) {
    menu_action(records, action, now, context);
}

void menu_key(asks::MenuKey a, const MenuKeying& records) {
    client::app::menu_key(records, a.key);
}

void finish_key(asks::FinishKey a, const FinishKeying& records, Now now) {
    finish_menu_key(records, a.key, now);
}

void leave(asks::Leave, const Leaving& records, PluginContext& context) {
    client::app::leave(records, context.scenes);
}

void begin(asks::Begin, const Beginning& records, Now now) {
    const SessionSlot& session = records.get<SessionSlot>();
    ScenarioSlot& scenario = records.get<ScenarioSlot>();
    if (scenario && session &&
        scenario->hold_for_line(client::session::view_of(*session),
                                records.get<flows::TuningRecords>().car_params))
        return;
    begin_playing(records, now);
}

void menu_root(asks::MenuRoot, flows::MenuRecords& menus) {
    menus.menu.screen = client::menu::Screen::Root;
}

void solo(asks::Solo a, const SoloStart& records, PluginContext& context) {
    start_solo(records, context.resource_manager, a.campaign_index);
}

void next_track(asks::NextTrack a, Asked& asked, const SceneSlot& scene, PluginContext& context) {
    if (!scene || !context.scenes.is_valid_handle(*scene)) common::panic("The handle must be valid!");
    asked.ask(asks::Leave{});
    asked.ask(asks::Solo{a.campaign_index});
}

void resume(asks::Resume, const Resuming& records) {
    client::app::resume(records);
}

void connect(asks::Connect, const Connecting& records, Now now) {
    start_connect(records, now);
}

void follow_pref(client::settings::Pref pref, const PrefApplying& records, Now now, PluginContext& context) {
    apply_pref(records, pref, now, context);
}

void sign_out(asks::SignOut, flows::AccountRecords& account_records, flows::MenuRecords& menus) {
    client::input::menu::sign_out(account_records, menus);
}

void menu_notice(asks::MenuNotice a, flows::MenuRecords& menus) {
    menus.menu_notice = std::move(a.text);
}

void given_up(asks::GivenUp a, ScenarioSlot& scenario, const GameHooks& hooks, flows::MenuRecords& menus) {
    if (!end_scenario_on_connection_error(scenario, hooks, a.cause) && a.notice)
        menus.menu_notice = std::move(*a.notice);
}

void track_refused(asks::TrackRefused a, ScenarioSlot& scenario, const GameHooks& hooks) {
    if (scenario && scenario->track_refused(a.text)) exit_process(hooks, 1);
}

void exit(asks::Exit a, const GameHooks& hooks) {
    exit_process(hooks, a.status);
}

void after_key(asks::AfterKey a, const KeyAfter& records, Now now) {
    client::app::after_key(records, a.actions, a.pressed, now);
}

void tune_panel(asks::TunePanel, const TunePanelToggling& records, Now now, PluginContext& context) {
    toggle_tune_panel(records, now, context.user_interfaces);
}

void debug_shot(asks::DebugShot, Screenshots& screenshots, const SceneSlot& scene, const ClientConfig& config,
                PluginContext& context) {
    screenshots.capture(context.graphics_context, scene, config.debug_output_dir, "manual");
}

// The frame is read back as the next one is drawn; without a window there
// is none to take.
void screenshot(asks::Screenshot, Screenshots& screenshots, PluginContext& context) {
    if (kelvane_impl::renderer::Renderer* renderer = context.graphics_context.renderer()) {
        renderer->capture_requested = true;
        screenshots.screenshot_wanted = true;
    }
}

void room_message(game::wire::messages::ServerMessage message, const RoomMessages& records, Now now,
                  PluginContext& context) {
    handle_message(records, now, std::move(message), context);
}

void room_track(asks::RoomTrack a, const RoomTrack& records, PluginContext& context) {
    enter_room_track(records, context.resource_manager, std::move(a.path), a.drive_hash, a.seconds_given);
}

void next_room_track(asks::NextRoomTrack a, const NextRoomTracking& records, PluginContext& context) {
    enter_next_room_track(records, std::move(a), context.resource_manager);
}

void follow_room(asks::FollowRoom, const RoomFollow& records, const flows::HudRecords& hud_records, Now now) {
    client::app::follow_room(records, hud_records.standings, now);
}

void account_event(client::account::Event event, const AccountEventHandling& records, Now now) {
    handle_account_event(records, now, std::move(event));
}

void account_ask(client::net::AccountAsk wanted, const AccountAsks& records, Now now) {
    carry_out_account_ask(records, now, wanted);
}

void account_settled(asks::AccountSettled, const AccountSettling& records) {
    client::app::account_settled(records);
}

void open_room(asks::OpenRoom, const Connecting& records) {
    client::app::open_room(records);
}

// Labelled before the start, which keeps the label while the track
// downloads and hands it to the session that watches it.
void watched(client::net::ask::Watch watch, flows::SessionRecords& session_records) {
    session_records.watch_replay = std::move(watch.replay);
    session_records.watch_label = std::pair{std::move(watch.driver), game::race::RaceTime{watch.time}};
}

void fetch_again(client::net::ask::FetchAgain fetch, const FetchingAgain& records) {
    client::app::fetch_again(records, fetch);
}

void settings_taken(asks::SettingsTaken a, const SettingsTaking& records, Now now) {
    take_account_settings(records, a.document, now);
}

void to_main_menu(asks::ToMainMenu, GameState& state) {
    state = GameState::MainMenu;
}

void backdrop(asks::Backdrop, const BackdropOpening& records, PluginContext& context) {
    open_backdrop_asked(records, context);
}

void download_poll(asks::DownloadPoll, const Arriving& records, Now now, PluginContext& context) {
    download_landed(records, now, context);
}

}  // namespace client::app::carried

namespace client::app {

void Game::carry_out(PluginContext& context) {
    Now at{now};
    common::steps::run(CARRY_OUT, game_records(*this).with(context).with(at));
}

}  // namespace client::app
