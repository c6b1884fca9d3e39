#pragma once
// The asks (asked.hpp) carried out: one duty per kind of ask, each taking
// only the records of its own work, in the order they were asked. The
// table runs right after every entry point of the game that can ask
// (`Game::carry_out`) and inside the update step after every row that can.
//
//   constexpr auto ROWS = steps::rows(row<&menu_pads>, CARRY_OUT, ...);
#include "client/app/account_events.hpp"
#include "client/app/asked.hpp"
#include "client/app/flows.hpp"
#include "client/app/key_flows.hpp"
#include "client/app/play_input.hpp"
#include "client/app/server_message_handlers.hpp"
#include "client/app/track_arrival.hpp"
#include "common/step_rows.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"

namespace client::app::carried {

using PluginContext = kelvane_impl::engine::PluginContext;

void act(client::menu::MenuAction action, const MenuActing& records, Now now, PluginContext& context);
void menu_key(asks::MenuKey a, const MenuKeying& records);
void finish_key(asks::FinishKey a, const FinishKeying& records, Now now);
void leave(asks::Leave, const Leaving& records, PluginContext& context);
void begin(asks::Begin, const Beginning& records, Now now);
void menu_root(asks::MenuRoot, flows::MenuRecords& menus);
void solo(asks::Solo a, const SoloStart& records, PluginContext& context);
void next_track(asks::NextTrack a, Asked& asked, const SceneSlot& scene, PluginContext& context);
void resume(asks::Resume, const Resuming& records);
void connect(asks::Connect, const Connecting& records, Now now);
void follow_pref(client::settings::Pref pref, const PrefApplying& records, Now now, PluginContext& context);
void sign_out(asks::SignOut, flows::AccountRecords& account_records, flows::MenuRecords& menus);
void menu_notice(asks::MenuNotice a, flows::MenuRecords& menus);
void given_up(asks::GivenUp a, ScenarioSlot& scenario, const GameHooks& hooks, flows::MenuRecords& menus);
void track_refused(asks::TrackRefused a, ScenarioSlot& scenario, const GameHooks& hooks);
void exit(asks::Exit a, const GameHooks& hooks);
void after_key(asks::AfterKey a, const KeyAfter& records, Now now);
void tune_panel(asks::TunePanel, const TunePanelToggling& records, Now now, PluginContext& context);
void debug_shot(asks::DebugShot, Screenshots& screenshots, const SceneSlot& scene, const ClientConfig& config,
                PluginContext& context);
void screenshot(asks::Screenshot, Screenshots& screenshots, PluginContext& context);
void room_message(game::wire::messages::ServerMessage message, const RoomMessages& records, Now now,
                  PluginContext& context);
void room_track(asks::RoomTrack a, const RoomTrack& records, PluginContext& context);
void next_room_track(asks::NextRoomTrack a, const NextRoomTracking& records, PluginContext& context);
void follow_room(asks::FollowRoom, const RoomFollow& records, const flows::HudRecords& hud_records, Now now);
void account_event(client::account::Event event, const AccountEventHandling& records, Now now);
void account_ask(client::net::AccountAsk wanted, const AccountAsks& records, Now now);
void account_settled(asks::AccountSettled, const AccountSettling& records);
void open_room(asks::OpenRoom, const Connecting& records);
void watched(client::net::ask::Watch watch, flows::SessionRecords& session_records);
void fetch_again(client::net::ask::FetchAgain fetch, const FetchingAgain& records);
void settings_taken(asks::SettingsTaken a, const SettingsTaking& records, Now now);
void to_main_menu(asks::ToMainMenu, GameState& state);
void backdrop(asks::Backdrop, const BackdropOpening& records, PluginContext& context);
void download_poll(asks::DownloadPoll, const Arriving& records, Now now, PluginContext& context);

}  // namespace client::app::carried

namespace client::app {

// The asks carried out, each kind by its duty above (a kind without one
// does not compile).
// The records the duties take them from: every record the game keeps, the
// engine's context and the running time.
using CarryRecords = common::steps::Joined<GameRecords, common::steps::Records<kelvane_impl::engine::PluginContext, Now>>;

// The duty of each kind of ask.
struct Carried
    : common::steps::DutyList<
          Asked, CarryRecords, &carried::act, &carried::menu_key, &carried::finish_key, &carried::leave, &carried::begin,
          &carried::menu_root, &carried::solo, &carried::next_track, &carried::resume, &carried::connect,
          &carried::follow_pref, &carried::sign_out, &carried::menu_notice, &carried::given_up,
          &carried::track_refused, &carried::exit, &carried::after_key, &carried::tune_panel,
          &carried::debug_shot, &carried::screenshot, &carried::room_message, &carried::room_track,
          &carried::next_room_track, &carried::follow_room, &carried::account_event, &carried::account_ask,
          &carried::account_settled, &carried::open_room, &carried::watched, &carried::fetch_again,
          &carried::settings_taken, &carried::to_main_menu, &carried::backdrop, &carried::download_poll> {};

inline constexpr auto CARRY_OUT = common::steps::rows(common::steps::carry<Carried>);

}  // namespace client::app
