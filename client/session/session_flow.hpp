#pragma once
// The session component: the session's way through a track as the game runs
// it. Solo practice started, a room's track entered, the menu's backdrop
// opened, the loaded map built into track, scene and cars, play begun with
// its countdown, runs started, the ghosts chosen, the pause and the way back,
// and leaving. Each hook is the ordered list of the session's own steps
// (session/flow.hpp) over the records it reads and writes; what a running
// scenario hears is handed down as `FlowHooks`, and what only the game can
// do (its app state, the frame's records, the controls held) is answered.
//
//   const session::Left left = session::leave(game.session, game.session_records, game.arrival,
//                                             target, game.menus, game.account_records.account, game.sound);
//   client::app::track_left(game.frame_records, left.own_track);   // the game's side of it

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/account/account_records.hpp"
#include "client/audio/game_audio.hpp"
#include "client/hud/hud_records.hpp"
#include "client/menu/menu_records.hpp"
#include "client/net/room_link.hpp"
#include "client/session/camera/camera_records.hpp"
#include "client/session/finish_path.hpp"
#include "client/session/ghost.hpp"
#include "client/session/session.hpp"
#include "client/session/session_records.hpp"
#include "client/session/track_arrival.hpp"
#include "client/settings/game_settings.hpp"
#include "client/settings/tune_panel/tuning_records.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"
#include "kelvane-resource/manager.hpp"

namespace client::session {

// The command line's choices the way reads.
struct FlowOptions {
    std::string_view car;                                  // the car driven
    const std::optional<std::filesystem::path>& ghost;     // --ghost: a recording raced
    const std::optional<std::filesystem::path>& host_map;  // the game's own hosted map
    std::optional<bool> pretty_mode;
    std::optional<bool> idle_camera;
    bool follow_capture = true;
    bool clouds = true;
    double clock_rate = 1.0;
};

// What a running scenario hears of the way; an empty one takes no part.
struct FlowHooks {
    std::function<void(const TrackIdentity&, const TrackDrawing&)>
        loaded;                                                    // the map played and its surfaces drawn
    std::function<void(std::optional<std::string>)> music_picked;  // the song play begins with
    std::function<void()> counts_down;                             // the run's countdown began
    std::function<void()> walk_recording;                          // the room walk's recording, loaded
    std::function<void()> run_started;                             // a run of the player's own began
    // The record ghost raced on `board_track`: the driver and time it names.
    std::function<void(const std::string& board_track, const std::string& raced)> record_ghost_raced;
};

// ---- starting ----

// Starts the download of track `id` whose map the game will load from
// `path`; it replaces the one before, whose store then stops.
void start_track_fetch(TrackArrival& arrival, const client::account::Account& account, std::string_view id,
                       const std::filesystem::path& path);

// Solo practice on campaign entry `campaign_index` (in range): the session
// made and its map's load begun, or, for a track not on disk yet, its
// download started with the start kept for when it lands. Either way the
// game is loading from here.
void start_solo(std::optional<Session>& session, SessionRecords& records, TrackArrival& arrival,
                client::account::Account& account, const kelvane_resource::ResourceManager& manager,
                std::size_t campaign_index, std::chrono::steady_clock::time_point created,
                std::string_view race_against);

// The room's track taken into the session (there is one): its map's load
// begun, or its download when a campaign track is not here yet. A path the
// game will not open gives the refusal, and the session is gone.
std::optional<std::string> enter_room_track(std::optional<Session>& session, SessionRecords& records,
                                            TrackArrival& arrival, client::account::Account& account,
                                            const kelvane_resource::ResourceManager& manager,
                                            const FlowOptions& options, std::string_view race_against,
                                            std::string path, const std::array<std::uint8_t, 32>& drive_hash,
                                            bool seconds_given);

// How the menu's backdrop opened.
enum class BackdropStart : std::uint8_t {
    none,   // no track at the menu's place, or its session is made
    waits,  // its track is missing: it waits for its download
};
// The menu's backdrop on the campaign track the menu shows, or one drawn at
// random the first time outside a scenario (`scripted`).
BackdropStart start_backdrop(std::optional<Session>& session, SessionRecords& records, TrackArrival& arrival,
                             const client::account::Account& account, const client::menu::Menu& menu,
                             const kelvane_resource::ResourceManager& manager, bool scripted,
                             std::chrono::steady_clock::time_point created);

// ---- loading ----

// How a finished load of the map ended.
struct Loaded {
    enum class Kind : std::uint8_t {
        waits,    // the model still loads, or a room build is being fetched
        refused,  // the map cannot be played: `text` says why
        leaves,   // the player leaves: `text` is the menu's notice
        built,    // track, scene and car are there: play may begin
    };
    Kind kind = Kind::waits;
    std::string text;
};

// What a finished load reads beyond the session and its records.
struct LoadFacts {
    const FlowOptions& options;
    const client::settings::GameSettings& settings;
    const game::sim::car::CarParams& car_params;
    const client::content::Progress& progress;
    bool orbit_camera = false;  // the orbit camera is chosen: the fly-over never idles in
    double now = 0.0;           // s
};

// The session's loaded map read again and built into track, scene and the
// player's car, in `target` (the game scene); a running scenario hears of
// the map played (`hooks.loaded`) once its scene is kept.
Loaded finish_loading(Session& session, kelvane_impl::scene::Scene& target, SessionRecords& records,
                      TrackArrival& arrival, client::net::RoomLink& room, client::account::Account& account,
                      const LoadFacts& facts, const FlowHooks& hooks);

// ---- playing ----

// What beginning play reads beyond the session and its records.
struct PlayFacts {
    const FlowOptions& options;
    const client::settings::GameSettings& settings;
    GhostStart ghost;
    bool signed_in = false;
    double now = 0.0;  // s
};

// Play begins on the loaded track (the session is not the backdrop, its run
// is started): the music, the countdown, the notice and the ghosts.
void begin_playing(Session& session, SessionRecords& records, client::audio::GameAudio& sound,
                   const PlayFacts& facts, const FlowHooks& hooks);

// Behind the menu: the view risen, and a record run that came while the
// track loaded drives at once; else the author's recording until one comes.
void begin_backdrop(Session& session, SessionRecords& records, double now);

// A run from the start line; the finish menu of the run before goes.
void start_run(Session& session, const client::settings::tune_panel::TuningRecords& tuning, bool show_ghost,
               client::menu::MenuRecords& menus, const FlowHooks& hooks);

// What a finish leaves for the game beyond the session's records.
struct Finished {
    bool menu_offered = false;  // the finish menu is up from now
    // A counted campaign finish: the track's folder and the time.
    std::optional<std::pair<std::string, game::race::RaceTime>> campaign_time;
};
// The player's run turned finished in this tick: the session's finish
// (session/finish_path.hpp), then the finish menu, the HUD's award and the
// record ghost no longer awaited.
Finished finish_run(Session& session, const game::track::Track& track, const finish_path::FinishFacts& facts,
                    SessionRecords& records, client::menu::MenuRecords& menus, client::hud::HudRecords& hud,
                    client::account::Account& account);

// ---- ghosts ----

// The player's own best on this build, when "own" is chosen.
void drive_own_best(Session& session, const FlowOptions& options);
// The `--ghost` recording, else the chosen medal's shipped one; solo only.
void drive_shipped_ghost(Session& session, const SessionRecords& records, const GhostStart& start,
                         const FlowOptions& options, double now);
// The record ghost the records service sent (`records.pending_ghost`),
// raced or parked by the race-against choice; solo only, on a loaded track.
void drive_record_ghost(Session& session, SessionRecords& records, const GhostStart& start,
                        const GhostPlayer& player, double now, const FlowHooks& hooks);
// The record ghost the records service sent, kept as `records.pending_ghost`:
// the backdrop's driver, or raced or parked on the player's track.
void take_record_ghost(Session& session, SessionRecords& records, PendingGhost pending,
                       const GhostStart& start, const GhostPlayer& player, double now,
                       const FlowHooks& hooks);
// The records service has no record ghost of the track (`on_track`: of the
// one the session plays): the backdrop drives the author's recording
// instead, and a player's track that races the record tells there is none.
void no_record_ghost(Session& session, const SessionRecords& records, bool on_track, double now);

// A changed race-against choice applied at once: the old ghost leaves
// `target`, and the newly chosen one is set up for the next start.
void apply_race_against(std::optional<Session>& session, const SessionRecords& records,
                        kelvane_impl::scene::Scene* target, client::account::Account& account,
                        const FlowOptions& options, const GhostStart& start, std::string_view race_against,
                        double now);

// The session's ghost car taken out of `target`.
void drop_ghost_car(std::optional<Session>& session, kelvane_impl::scene::Scene* target);

// ---- looks ----

// The player's car wears the look of the settings again; with `target`,
// the session's car there is built again in it at once, as a look walked
// onto the parked car must be worn.
void repaint_local_car(SessionRecords& records, const client::settings::GameSettings& settings,
                       const client::account::Account& account);
void repaint_local_car(std::optional<Session>& session, SessionRecords& records,
                       const client::settings::GameSettings& settings,
                       const client::account::Account& account, kelvane_impl::scene::Scene& target,
                       const game::sim::car::CarParams& params);

// A remote driver's car in the look the room now lists for them: the old
// nodes leave `target` (the game scene, which must be there) and the next
// frame builds the car anew; the run stays.
void restyle_remote(std::optional<Session>& session, const client::net::RoomLink& room,
                    game::wire::PlayerId driver, kelvane_impl::scene::Scene* target);

// ---- the menu over the track and the way out ----

// The menu opens on the cup of the catalogue's track `campaign_index`, at
// its row.
void open_cup_of_track(client::menu::Menu& menu, std::size_t campaign_index);

// The menu over the track: a campaign track driven alone opens its own cup,
// to pick the next one (its entry of `campaign`, the session records', found
// in the catalogue by id); a room's menu is the room's.
void pause(const std::optional<Session>& session, const std::vector<CampaignMap>& campaign,
           client::menu::Menu& menu);

// What going back to the track does.
struct Resumed {
    bool resumes = false;  // play returns
    bool restart = false;  // the run had not finished: it starts again
};
// Back to the track from the menu; nothing without a loaded track of the
// player's own.
Resumed resume(const std::optional<Session>& session);

// What leaving asks of the game beyond the session.
struct Left {
    bool own_track = false;  // the player's own track was left, not the menu's backdrop
};
// The one way out of any session: its cars leave `target` (the game scene,
// when there is one), the room hears of it, the menu goes back to the cup
// or its root, and a download or reread for the track left starts nothing.
Left leave(std::optional<Session>& session, SessionRecords& records, TrackArrival& arrival,
           kelvane_impl::scene::Scene* target, client::menu::MenuRecords& menus,
           client::account::Account& account, client::audio::GameAudio& sound);

}  // namespace client::session
