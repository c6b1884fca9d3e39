#pragma once
// The update step's duties that stay in app/: each reads folders above
// its component's own (the app state, the scenario, the session and the
// HUD together), so it is a function of the records it takes, gathered by
// `Game::update` (update.cpp), whose table `UPDATE_ROWS` names them in
// their order. None takes `Game`.
#include <optional>
#include <string>
#include <string_view>

#include "client/account/account_records.hpp"
#include "client/app/frame_records.hpp"
#include "client/app/hud_in_game.hpp"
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
#include "client/session/camera/camera_records.hpp"
#include "client/session/of_session.hpp"
#include "client/session/session.hpp"
#include "client/session/session_records.hpp"
#include "client/session/track_arrival.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/saving.hpp"
#include "client/settings/tune_panel/tuning_records.hpp"
#include "common/own_text.hpp"
#include "kelvane-impl/engine/graphics_context.hpp"
#include "kelvane-impl/engine/plugin_context.hpp"
#include "kelvane-impl/scene/scene/container.hpp"

namespace client::app {

enum class GameState : std::uint8_t;
struct GameHooks;

using SessionSlot = std::optional<client::session::Session>;
using ScenarioSlot = std::optional<client::scenario::ScenarioRunner>;
using SceneSlot = std::optional<kelvane_impl::scene::SceneHandle>;
using client::session::OfSession;

// ---- the screenshots ----

// A screenshot the last frame read back, saved (its notice to the session's).
void hand_off_shots(Screenshots& shots, kelvane_impl::engine::PluginContext& context,
                    OfSession<client::session::Notices> notices, Now now);
// The `--screenshot-interval` shots of the game scene.
void interval_shots(Screenshots& shots, kelvane_impl::engine::GraphicsContext& graphics,
                    const SceneSlot& scene, const ClientConfig& config, Now now);

// ---- the graphics in force and the window ----

// The graphics are ready for the step's rows after this one: the context,
// none before the engine made it.
kelvane_impl::engine::GraphicsContext* graphics_ready(const FrameRecords& frame,
                                                      kelvane_impl::engine::PluginContext& context);
// The window, the renderer's look, the pointer and the shift hint (`display_upkeep`).
void upkeep_display(kelvane_impl::engine::GraphicsContext& graphics, client::settings::GameSettings& settings,
                    const ClientConfig& config, client::input::InputRecords& inputs,
                    client::hud::HudRecords& hud_records, client::settings::SettingsSaving& saving,
                    GameState state, client::session::SessionSeen session,
                    const client::menu::MenuRecords& menus,
                    const client::session::SessionRecords& session_records, Now now, StepLength dt);
// The frame asked for once the step is done.
void redraw(kelvane_impl::engine::GraphicsContext& graphics);

// ---- the sound ----

// What the sound hears this step, gathered once for the sound's rows after it (`sound_facts`).
std::optional<client::audio::SoundFacts> hear(
    GameState state, Now now, client::session::SessionSeen session, const FrameRecords& frame,
    const client::session::camera::CameraRecords& cameras, const client::settings::GameSettings& settings,
    const client::input::InputRecords& inputs, const ClientConfig& config, const ScenarioSlot& scenario,
    const client::menu::MenuRecords& menus, kelvane_impl::engine::PluginContext& context,
    const SceneSlot& scene);
// The music's step; a held block told to a scenario.
void play_music(client::audio::GameAudio& sound, ScenarioSlot& scenario,
                const client::audio::SoundFacts& heard, const FrameRecords& frame, StepLength dt);
// The greeting, once; told to a scenario.
void greet(client::audio::GameAudio& sound, ScenarioSlot& scenario, const client::audio::SoundFacts& heard,
           Now now);
// The announcer: the countdown's hold and voice (left in the session's
// countdown), the room's cues and the waiting lines.
void announce(client::audio::GameAudio& sound, OfSession<client::session::Countdown> countdown,
              const client::audio::SoundFacts& heard);
// The voice and ambience mixes' step; the line heard to the HUD.
void held_mixes(client::audio::GameAudio& sound, client::hud::HudRecords& hud_records, ScenarioSlot& scenario,
                const client::audio::SoundFacts& heard, const client::settings::GameSettings& settings,
                StepLength dt);

// ---- the running time, the PERF lines and the saving ----

// `now` advanced by the step (`advance_now`).
void run_time(Now now, client::settings::SettingsSaving& saving, GameState state,
              OfSession<client::session::BackdropSide> backdrop, StepLength dt);
// The PERF lines and the heartbeat (`perf_lines`).
void write_perf_lines(FrameRecords& frame, const ClientConfig& config, GameState state,
                      client::session::SessionSeen session, const GameHooks& hooks,
                      kelvane_impl::engine::PluginContext& context, StepLength dt);
// The settings written once they are due.
void save_when_due(client::settings::SettingsSaving& saving, client::settings::GameSettings& settings,
                   client::account::AccountRecords& account_records, client::net::RoomLink& room_link,
                   OfSession<client::session::RoomSide> room, client::menu::MenuRecords& menus, Now now);
// The tune panel's step.
void step_tune_panel(client::settings::tune_panel::TuningRecords& tuning, Now now,
                     client::audio::GameAudio& sound, client::hud::HudRecords& hud_records,
                     kelvane_impl::engine::PluginContext& context);
// Whatever the app's state: a driver who watches the room, has finished
// or sits in the pause menu still tells the room its round trip, and so
// learns when the room no longer knows it.
void tell_round_trip(OfSession<client::session::RoomSide> room, Now now);

// ---- the pads ----

// The pads' rumble, stepped.
void rumble_pads(client::input::InputRecords& inputs, StepLength dt, GameState state,
                 const client::settings::GameSettings& settings);

// ---- the scenario's watchers and the HUD ----

// The mirror box's check of the frame just drawn in play, on the scenario's
// timeline (the clock read only when it runs).
void mirror_frames(ScenarioSlot& scenario, kelvane_impl::engine::GraphicsContext& graphics,
                   const SceneSlot& scene, const ClientConfig& config, GameState state,
                   const GameHooks& hooks, StartedAt started_at);
// What the scenario sees of the HUD built in play.
void hud_seen(ScenarioSlot& scenario, client::hud::HudRecords& hud_records,
              kelvane_impl::engine::PluginContext& context, client::session::SessionSeen session,
              const client::input::InputRecords& inputs, GameState state, Now now);
// The HUD's step over what it reads (`hud_reads`), a loading frame counted.
void step_hud(client::hud::HudRecords& hud_records, ScenarioSlot& scenario, FrameRecords& frame,
              kelvane_impl::engine::PluginContext& context, GameState state, Now now,
              client::session::SessionSeen session, HudSessionParts parts,
              const client::session::SessionRecords& session_records, const client::net::RoomLink& room_link,
              client::menu::MenuRecords& menus, const client::input::InputRecords& inputs,
              const client::settings::GameSettings& settings,
              client::settings::tune_panel::TuningRecords& tuning, const client::audio::GameAudio& sound,
              const client::account::AccountRecords& account_records, const ClientConfig& config);

// ---- the app states' rows that need no game ----

// The main menu's backdrop opened in the game scene, unless the engine's
// loop ends, no scene is made yet or a scenario bound for a campaign track
// walks the menu there over a bare menu.
void open_backdrop(SessionSlot& session, client::session::SessionRecords& session_records,
                   client::session::TrackArrival& arrival, client::account::AccountRecords& account_records,
                   client::menu::MenuRecords& menus, FrameRecords& frame, ScenarioSlot& scenario,
                   const SceneSlot& scene, const GameHooks& hooks,
                   kelvane_impl::engine::PluginContext& context);
// A backdrop that waits for its download, or none to open, is no load
// for the menu to wait on.
void backdrop_wait(client::hud::HudRecords& hud_records, OfSession<client::session::BackdropSide> backdrop,
                   OfSession<client::session::TrackIdentity> identity);
// The room walk of a scenario, on the monotonic clock.
void walk_the_room(ScenarioSlot& scenario, client::session::SessionSeen session, GameState state,
                   const ClientConfig& config, client::input::InputRecords& inputs, const GameHooks& hooks);
// The room side of the session the handshake waits on; none (no session) ends the step.
client::session::RoomSide* handshake_session(OfSession<client::session::RoomSide> room);

// A connection given up (`app::give_up`): the line logged, the cause a
// scenario ends on, and the notice the menu shows (none: no notice).
struct GiveUp {
    std::string line;
    std::string_view cause;
    std::optional<common::OwnText> notice;
};
// Connect sent again while the room does not answer (`session::handshake`);
// past the limit, the handshake given up.
std::optional<GiveUp> handshake_timed_out(client::session::RoomSide& room,
                                          const client::net::RoomLink& room_link, const ClientConfig& config,
                                          const client::account::AccountRecords& account_records,
                                          const client::settings::GameSettings& settings,
                                          const GameHooks& hooks, StepLength dt);
// A room that went silent while its track loads, given up.
std::optional<GiveUp> silent_while_loading(OfSession<client::session::RoomSide> room, const GameHooks& hooks);
// The room lost in play, given up.
std::optional<GiveUp> silent_in_play(OfSession<client::session::RoomSide> room, const GameHooks& hooks);

// The loaded track's textures ready: its load may finish.
struct TexturesReady {};
// The menu's backdrop, once its textures are ready.
std::optional<TexturesReady> backdrop_ready(OfSession<client::session::BackdropSide> backdrop,
                                            OfSession<client::session::TrackIdentity> identity,
                                            TextureRecords& textures,
                                            const ScenarioSlot& scenario, const ClientConfig& config,
                                            const client::settings::GameSettings& settings);
// A loading track, after its two loading frames and once its textures are ready.
std::optional<TexturesReady> track_ready(OfSession<client::session::TrackIdentity> identity,
                                         const FrameRecords& frame,
                                         TextureRecords& textures, const ScenarioSlot& scenario,
                                         const ClientConfig& config,
                                         const client::settings::GameSettings& settings);

// A scenario's racing line arrived while its track loads: play begins.
struct LineArrived {};
std::optional<LineArrived> racing_line_arrived(ScenarioSlot& scenario, client::session::SessionSeen session);

// A running scenario's verdict reached: the exit status to leave with.
struct Verdict {
    int status = 0;
};
std::optional<Verdict> verdict_reached(ScenarioSlot& scenario, client::session::SessionSeen session,
                                       GameState state, Now now, const GameHooks& hooks,
                                       const ClientConfig& config);
// In play the keys of play, the scripted walks and the car's look; the
// rows after this gate run only while the game still plays.
struct StillPlaying {};
std::optional<StillPlaying> still_playing(GameState state);
// The keys of play (`InputRecords::play_keys`); a changed setting marks
// the settings for their next write.
void keys_of_play(client::input::InputRecords& inputs, OfSession<client::session::ThisRun> this_run,
                  client::session::SessionSeen session, client::hud::HudRecords& hud_records,
                  client::menu::MenuRecords& menus, const client::net::RoomLink& room_link,
                  client::settings::GameSettings& settings, client::settings::SettingsSaving& saving,
                  Now now);
// The room's menus a scenario walks in the pause menu, as a player's own
// hand would, before the pads are read.
void room_menus_pause(ScenarioSlot& scenario, client::session::SessionSeen session,
                      client::input::InputRecords& inputs,
                      const client::session::SessionRecords& session_records,
                      const client::net::RoomLink& room_link, const client::menu::MenuRecords& menus,
                      Now now);
// A scenario's look at the car: the car repainted, screenshots of it.
void car_look(ScenarioSlot& scenario, SessionSlot& session, const SceneSlot& scene,
              client::settings::GameSettings& settings, client::account::AccountRecords& account_records,
              client::session::SessionRecords& session_records,
              client::settings::tune_panel::TuningRecords& tuning, Screenshots& shots,
              const ClientConfig& config, const GameHooks& hooks, StartedAt started_at,
              kelvane_impl::engine::PluginContext& context);
// The room's other cars shown, as the standings and the settings say.
void follow_cars(SessionSlot& session, client::net::RoomLink& room_link, client::hud::HudRecords& hud_records,
                 const client::settings::GameSettings& settings, Now now, const SceneSlot& scene,
                 kelvane_impl::engine::PluginContext& context);

}  // namespace client::app
