#pragma once
// The work that reaches across the game's components: leaving a track,
// starting one solo or the room's, play beginning on a loaded track, a run
// from the start line, the menu over the track and back, joining a room,
// a connection given up. Each is a function of the records it takes, named
// as one bundle (`common::steps::Records`): a step's row whose duty takes
// the bundle gets it made from the step's records, and any bigger set
// converts to it, so that a flow calling another hands on its own records.
//
//   client::app::leave(records, context.scenes);          // any set holding `Leaving`'s records
//   client::app::start_solo(records, context.resource_manager, index);
//
// `game_records` is the one gathering of every record the game keeps, for
// the game's own entry points (the engine's calls, a test's hands).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/account/account_records.hpp"
#include "client/app/asked.hpp"
#include "client/app/frame_records.hpp"
#include "client/app/screenshot.hpp"
#include "client/app/shared_textures.hpp"
#include "client/app/start/config.hpp"
#include "client/app/update_values.hpp"
#include "client/audio/game_audio.hpp"
#include "client/hud/hud_records.hpp"
#include "client/input/input_records.hpp"
#include "client/menu/menu_records.hpp"
#include "client/net/room_link.hpp"
#include "client/scenario/runner.hpp"
#include "client/scenario/room_walk.hpp"
#include "client/session/camera/camera_records.hpp"
#include "client/session/session.hpp"
#include "client/session/session_flow.hpp"
#include "client/session/session_records.hpp"
#include "client/session/track_arrival.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/saving.hpp"
#include "client/settings/tune_panel/tuning_records.hpp"
#include "common/own_text.hpp"
#include "common/step_rows.hpp"
#include "game/wire/socket_address.hpp"
#include "game/wire/messages/standings.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-resource/manager.hpp"

namespace client::app {

class Game;
enum class GameState : std::uint8_t;
struct GameHooks;

using SessionSlot = std::optional<client::session::Session>;
using ScenarioSlot = std::optional<client::scenario::ScenarioRunner>;
using SceneSlot = std::optional<kelvane_impl::scene::SceneHandle>;

namespace flows {
using client::account::AccountRecords;
using client::audio::GameAudio;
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
using common::steps::Joined;
using common::steps::Records;
}  // namespace flows

// Every record the game keeps.
using GameRecords =
    flows::Records<ClientConfig, flows::GameSettings, flows::TuningRecords, flows::HudRecords, flows::GameAudio,
                   SessionSlot, ScenarioSlot, flows::MenuRecords, flows::AccountRecords, flows::RoomLink,
                   flows::SessionRecords, flows::TrackArrival, FrameRecords, GameState, flows::CameraRecords,
                   SceneSlot, flows::SettingsSaving, flows::InputRecords, GameHooks, TextureRecords, Screenshots,
                   Asked>;

// The one gathering of the game's records.
GameRecords game_records(Game& game);

// ---- leaving a track ----

// The tuning panel's file written and the panel closed, the session ended
// (its scene nodes out of the game scene), the app state back at the main
// menu, the frame's records and the controls let go, the cups ranked.
using Leaving = flows::Records<flows::TuningRecords, flows::GameAudio, flows::HudRecords, SessionSlot,
                               flows::SessionRecords, flows::TrackArrival, SceneSlot, flows::MenuRecords,
                               flows::AccountRecords, GameState, FrameRecords, flows::InputRecords>;
void leave(const Leaving& records, kelvane_impl::scene::SceneContainer& scenes);

// A connection given up: `line` logged, the track left, then a scenario
// ends on `cause`, else the menu shows `notice` when there is one (asked).
void give_up(Asked& asked, std::string_view line, std::string_view cause, std::optional<common::OwnText> notice);

// ---- a track entered ----

// The campaign track `campaign_index` driven solo: its session made and loading.
using SoloStart = flows::Records<SessionSlot, flows::SessionRecords, flows::TrackArrival, flows::AccountRecords,
                                 GameHooks, flows::GameSettings, GameState>;
void start_solo(const SoloStart& records, const kelvane_resource::ResourceManager& manager,
                std::size_t campaign_index);

// The next track of the finished campaign track's cup, asked to be driven
// solo (the track left first); nothing while the run races, in a room, or on
// a cup's last track. True when it was asked for.
using NextTracking = flows::Records<SessionSlot, flows::SessionRecords, Asked>;
bool next_track(const NextTracking& records);

// The room's track: its map path as the room gave it, the drive hash the
// room plays, and whether the room runs a circuit of some seconds. A track
// this game will not open leaves the menu saying so.
using RoomTrack = flows::Records<SessionSlot, flows::SessionRecords, flows::TrackArrival, flows::AccountRecords,
                                 ClientConfig, flows::GameSettings, GameState, FrameRecords, flows::MenuRecords,
                                 ScenarioSlot, GameHooks>;
void enter_room_track(const RoomTrack& records, const kelvane_resource::ResourceManager& manager, std::string path,
                      const std::array<std::uint8_t, 32>& drive_hash, bool seconds_given);

// ---- play ----

// A run from the start line.
using RunStart = flows::Records<SessionSlot, flows::TuningRecords, flows::GameSettings, flows::MenuRecords,
                                flows::GameAudio, ScenarioSlot>;
void start_run(const RunStart& records, Now now);

// What a scenario's walks read of the game (`scenario::Walker`).
using Walking = flows::Records<ScenarioSlot, SessionSlot, GameState, ClientConfig, flows::InputRecords>;
client::scenario::Walker walker(const Walking& records);

// A room's race the session has not met yet: a run from its grid at the
// room's green light.
using RoomFollow = flows::Joined<RunStart, Walking>;
void follow_room(const RoomFollow& records, const std::optional<game::wire::messages::Standings>& standings,
                 Now now);

// Every playing update in a room: watching the others while the player's
// own car waits, and back.
using RoomWatch = flows::Joined<RoomFollow, flows::Records<flows::HudRecords, flows::RoomLink,
                                                           flows::CameraRecords, FrameRecords>>;
void watch_room(const RoomWatch& records, Now now);

// Play begins on the loaded track: the first run and its countdown.
using Beginning = flows::Joined<RoomFollow, flows::Records<FrameRecords, flows::HudRecords, flows::SessionRecords,
                                                           flows::AccountRecords>>;
void begin_playing(const Beginning& records, Now now);

// The session's map, once its model has loaded, built into track, scene
// and car; none while a download is awaited or the model still loads.
using LoadFinish =
    flows::Records<SessionSlot, SceneSlot, ClientConfig, flows::TuningRecords, flows::MenuRecords, ScenarioSlot,
                   flows::SessionRecords, flows::TrackArrival, flows::RoomLink, flows::AccountRecords,
                   flows::GameSettings, flows::CameraRecords, flows::GameAudio>;
std::optional<client::session::Loaded> finish_loading(const LoadFinish& records,
                                                      kelvane_impl::scene::SceneContainer& scenes, Now now);
// What the finished load asks: play begun on a built track; a map that
// cannot be played refused and left, the menu saying why.
using LoadAsking = flows::Records<SessionSlot, Asked>;
void ask_after_loading(const client::session::Loaded& loaded, const LoadAsking& records);
// Whether the session's model is in (the load can finish): nothing while a
// download is awaited or the model still loads.
bool model_in(const client::session::TrackIdentity& identity);

// The menu over the track, the session kept as it is.
using Pausing =
    flows::Records<SessionSlot, flows::SessionRecords, flows::MenuRecords, GameState, flows::InputRecords>;
void pause(const Pausing& records);

// Back to the track from the menu; a run not yet finished starts again.
using Resuming = flows::Records<SessionSlot, GameState, FrameRecords, flows::InputRecords>;
void resume(const Resuming& records);

// ---- the drawn frame and its ticks ----

// One tick of play: the player's controls through their wire form into the
// run, and the finish (the tick's table, tick_rows.hpp).
using Ticking = flows::Records<flows::TuningRecords, SessionSlot, flows::SessionRecords, flows::InputRecords,
                               flows::GameSettings, flows::GameAudio, ScenarioSlot, FrameRecords, ClientConfig,
                               flows::CameraRecords, flows::HudRecords, flows::RoomLink, flows::MenuRecords,
                               flows::AccountRecords, GameState>;
void run_tick(const Ticking& records, Now now);

// Once per drawn frame: the due ticks of play, held through the start, and
// what the frame draws placed (the frame's table, frame.cpp).
using Framing = flows::Joined<Ticking, flows::Records<SceneSlot, GameHooks>>;
void run_frame(const Framing& records, kelvane_impl::engine::PluginContext& context, Now now,
               StartedAt started_at);

// ---- joining a room ----

// Opens the room link, sends Connect once and waits for the answer.
using Connecting = flows::Records<flows::RoomLink, ClientConfig, flows::MenuRecords, ScenarioSlot, GameHooks,
                                  GameState, flows::TuningRecords, SessionSlot, flows::AccountRecords,
                                  flows::GameSettings>;
void open_connection(const Connecting& records, const game::wire::SocketAddress& server);
// The room's address resolved, a ticket asked for when the room needs one,
// else the connection opened.
void start_connect(const Connecting& records, Now now);

}  // namespace client::app
