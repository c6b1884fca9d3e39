#pragma once
// The running scenario: the facts the client records while it plays, the
// scripted driver's state, the racing line with the thread that makes it,
// the key script's step, a tick count and the verdict. Lives in `Game` from
// start-up to the end of the process; absent in normal play, where every
// hook returns at once.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/account/replies.hpp"
#include "client/effects/wheel_effects/stats.hpp"
#include "client/input/input_state.hpp"
#include "client/scenario/audio_facts.hpp"
#include "client/scenario/campaign_checks.hpp"
#include "client/scenario/car_looks.hpp"
#include "client/scenario/catalogue.hpp"
#include "client/scenario/hud_facts.hpp"
#include "client/scenario/mirror_ball.hpp"
#include "client/scenario/racing_line.hpp"
#include "client/scenario/room_facts.hpp"
#include "client/scenario/room_menus.hpp"
#include "client/scenario/surface_facts.hpp"
#include "client/session/camera/camera_check.hpp"
#include "client/session/frame/hud_placement.hpp"
#include "client/session/session.hpp"
#include "client/session/session_view.hpp"
#include "client/settings/action.hpp"
#include "client/settings/game_settings.hpp"
#include "game/pilot/pilot.hpp"
#include "game/race/race_time.hpp"
#include "game/race/replay/replay.hpp"
#include "game/sim/controls/controls.hpp"
#include "game/wire/messages/server_message.hpp"
#include "kelvane-impl/scene/node/node.hpp"
#include "kelvane-material/material.hpp"

namespace client::account {
struct Account;
}
namespace client::hud {
class Hud;
}
namespace client::menu {
enum class MenuKey : std::uint8_t;
}
namespace kelvane_ui {
class UserInterface;
}

namespace client::scenario {

using game::race::RaceTime;

using mirror_ball::MirrorFacts;

struct ScenarioFacts {
    std::optional<RaceTime> server_time;
    std::optional<bool> server_verified;
    std::optional<RaceTime> replay_finish;
    std::optional<bool> replay_reproduces;
    std::vector<std::string> maps_played;
    MirrorFacts mirror;
    CarLookFacts car_looks;  // what the car-look walk saw
    std::vector<std::string> track_changes;
    std::vector<std::string> downloaded;  // the folder of every track that landed, in order
    // Tracks fetched again because the records service holds another build.
    std::vector<std::string> downloaded_again;
    // Every finish on a campaign track: its folder and time.
    std::vector<std::pair<std::string, RaceTime>> finishes;
    // The records service's answers to submitted runs, by track folder.
    std::vector<std::pair<std::string, client::account::RunOutcome>> checked;
    std::vector<std::pair<std::string, std::string>> refused;  // track folder, reason
    std::optional<std::string> signed_in_as;
    std::optional<std::pair<std::string, std::string>> record_ghost;  // track folder, holder
    RunGhostFacts run_ghosts;
    std::vector<std::string> race_against_set;
    RoomMenuFacts room_menus;
    std::vector<std::string> warnings;
    std::vector<std::string> race_against_picks;
    std::string main_menu_text;
    std::string finish_menu_text;
    std::optional<std::string> room_driver_name;
    std::optional<std::pair<float, std::string>> view_first;
    client::session::frame::GhostTagFacts ghost_tag;  // where the ghost's name tag was drawn
    std::uint32_t chase_frames = 0;
    std::uint32_t looked_through = 0;
    std::uint32_t unguarded = 0;
    float eye_lift = 0.0f;    // m
    float near_plane = 0.0f;  // m
    // What the player's run has thrown and laid so far: particles by surface
    // and stream, metres of marks, spray in water; copied every tick.
    std::optional<client::effects::wheel_effects::FxStats> fx_stats;
    float top_speed = 0.0f;  // m/s
    std::uint32_t acked_ticks = 0;
    float min_y = std::numeric_limits<float>::infinity();  // m
    bool connected = false;
    bool diverged = false;
    bool walk_done = false;
    bool back_on_menu = false;
    bool menu_reached = false;
    std::uint32_t welcomes = 0;  // a second welcome ends the speed and ack recording
    HudFacts hud;                // what the HUD showed in play
    // What the game's own mixes would have played.
    MusicFacts music;
    AmbienceFacts ambience;
    VoiceFacts voice;
    RoomFacts room;         // what a room scenario saw of the room
    SurfaceFacts surfaces;  // the surfaces' detail on the track driven
};

// Makes a track's racing line; held by tests, else `RacingLine::load`.
using LineLoader =
    std::function<std::optional<RacingLine>(const std::filesystem::path& map, const game::track::Track& track,
                                            const game::sim::car::CarParams& params, bool learn)>;

struct ScenarioRunner {
    Scenario scenario;
    ScenarioFacts facts;
    game::pilot::Pilot pilot;
    std::optional<RacingLine> line;
    // Not judged yet; then passed (no text) or failed with its message.
    std::optional<std::optional<std::string>> verdict;
    std::optional<std::chrono::steady_clock::time_point> judged_at;
    std::uint64_t ticks_counted = 0;  // the simulation ticks run so far
    std::uint32_t key_step = 0;
    std::uint32_t race_against_stage = 0;  // the pause menu walk's step for the front pick
    bool race_against_pressed = false;     // the walk pressed its keys this step; their answer is looked at after
    float key_since = 0.0f;

    LineLoader line_loader = &RacingLine::load;
    // The racing-line thread of the track being loaded, and its track kept
    // alive for it.
    std::optional<std::future<std::optional<RacingLine>>> line_thread;
    std::shared_ptr<const game::track::Track> line_track;

    std::string name;  // the scenario's, for the lines the client prints

    // The mirror box rig, for a scenario that asserts `MirrorBall` only.
    std::optional<mirror_ball::MirrorBox> mirror_box;
    // Its ball in the game scene once hung, the ball's material and the
    // identities of the two captures last bound to it.
    kelvane_impl::scene::node::NodeHandle ball;
    std::optional<kelvane_material::MaterialResource> ball_material;
    std::optional<std::pair<const void*, const void*>> bound_captures;

    // The room walk: the next step, when the step began, whether its restart
    // was pressed, the recording it drives (its file, and the harness's run
    // loaded from it, which drives the player's car), and the race to sit out.
    std::uint32_t walk_step = 0;
    std::optional<std::chrono::steady_clock::time_point> walk_since;
    bool walk_pressed = false;
    std::optional<std::string> walk_recording;
    std::optional<game::race::Replay> walk_replay;
    // The run's tick at which the car was last sent back to the start (0
    // for none): the walk's recording is indexed from it.
    std::uint64_t walk_back_at = 0;
    bool sit_out_pending = false;
    std::optional<std::uint32_t> sat_out_race;

    // A scenario that judges what the HUD draws at its walk's end (the menu
    // it comes back to, the room's line): when its walk was seen done (s of
    // the client's clock), and whether the menu, or the room's line, has
    // been drawn since. The first frames of a track's play are under the
    // loading text: a walk that ends as a new track begins is judged once
    // its line has shown.
    std::optional<double> walk_done_at;
    bool menu_drawn_after_walk = false;
    bool room_line_after_walk = false;

    explicit ScenarioRunner(Scenario chosen) : scenario(std::move(chosen)), name(scenario.name) {
        if (scenario.asserts(AssertionKind::MirrorBall)) mirror_box.emplace();
    }

    // Starts the racing-line thread for a loaded track; one already running
    // is waited for and dropped first.
    void start_line(std::filesystem::path map, std::shared_ptr<const game::track::Track> track,
                    game::sim::car::CarParams params, bool learn);
    // True once no thread runs; a finished thread is joined and its line kept.
    bool line_ready();
    // One more simulation tick; the program stops on overflow.
    void count_tick();

    // ---- the hooks where play meets the scenario (scenario/hooks.cpp) ----
    // Each returns at once where the scenario has nothing to do; what the
    // game must do in turn is returned, or asked of the hands it gives.

    // Track loaded in the session seen as `s`: starts its racing-line
    // thread; true while play must wait for it.
    bool hold_for_line(const client::session::SessionView& s, const game::sim::car::CarParams& params);
    // Every update while loading: true once the line is ready and play is to
    // begin on the session's track.
    bool line_arrived(const client::session::SessionView& s);

    // What the key script's presses go through: the keys the player holds,
    // and the game's own handling of a key of play and of the finish menu.
    struct KeyHands {
        client::input::InputState& input;
        std::function<void(client::settings::Action, bool down)> after_key;
        std::function<bool()> finish_menu_up;
        std::function<void(client::menu::MenuKey)> finish_menu_key;
    };
    // Every update in play, first: the key script asks for presses, carried
    // out in order, and for finish-menu keys, each handed on only while the
    // finish menu takes keys.
    void key_script(const client::session::SessionView& s, double now, const KeyHands& hands);

    // One tick of the player's run: the tick is counted and the scenario's
    // driver gives the controls in place of the player's `sampled` ones.
    game::sim::Controls drive(const client::session::SessionView& s, const game::sim::car::CarParams& params,
                              game::sim::Controls sampled);
    // After the tick's run was stepped: the tick's facts.
    void tick(const client::session::SessionView& s);
    // The player's run finished: its replay, made with the `car` and the
    // `player` name, is driven again and compared.
    void on_finish(const client::session::SessionView& s, const game::sim::car::CarParams& params,
                   const std::string& car, const std::string& player);

    // What the room server said; `own_id` is the player's in the room, `own`
    // what goes with the player's run (none without a session).
    void on_welcome(const client::session::RoomSide* room);
    void on_server_finish(const client::session::OwnRun* own, std::optional<game::wire::PlayerId> own_id,
                          const game::wire::messages::server::Finished& finished);
    void on_run_rejected();

    // After the camera check judged a drawn chase or far frame at `now`:
    // the chase facts follow it, the first frame that looked through kept.
    void chase_frame(const client::session::camera::CameraCheck& check, double now);

    // Every update in the main menu and in play: the verdict when it is due
    // (`walk_judged`) on `run` (the loaded track's, none while loading),
    // then the linger; the exit status once the game is to leave the track
    // and end the process. `at_menu`: the app state is the main menu;
    // `monotonic`: the monotonic clock now.
    std::optional<int> update(const game::race::RunState* run, bool at_menu, double now,
                              std::chrono::steady_clock::time_point monotonic, bool exit_on_complete);
    // The scenario's track did not load (`cause` says why): nothing is left
    // to judge, so the failure line; true when the process is to end with
    // status 1 at once.
    bool track_refused(const std::string& cause);

    // In play, after the room walk, for a scenario that asserts
    // `CarLooksLive`: the next step of the car-look walk at `clock`
    // (`timeline_clock`) on the car of the player's run `own` drawn in
    // `graph`; a look is put on through `settings` and worn by `repaint`, the
    // flag the account's.
    void car_look_step(client::settings::GameSettings& settings, const client::session::OwnRun& own,
                       const kelvane_impl::scene::graph::Graph& graph,
                       const client::account::Account& account, float clock,
                       const std::function<void()>& repaint,
                       const std::function<void(const std::string&)>& photograph);

    // In the frame tail of play, before the HUD is written for this step:
    // what the HUD `h` shows now in `ui` into the HUD facts.
    void hud_seen(const client::hud::Hud& h, const kelvane_ui::UserInterface& ui,
                  const client::session::SessionView& s, glm::vec2 screen, double now);

    // ---- the mirror box rig (scenario/mirror_box_hooks.cpp) ----
    // Before rendering, once the session's map and car are there: the ball
    // hangs once (the car painted white through `settings`, worn by
    // `repaint`) and its reflection stays bound to the car's capture.
    void before_rendering(kelvane_impl::scene::Scene& scene, const client::session::SessionView& s,
                          const game::sim::car::CarParams& params, float clock,
                          client::settings::GameSettings& settings, const std::function<void()>& repaint);
    // The main camera the choreography wants this frame, which is then drawn
    // with it; none when the camera is the client's own.
    std::optional<mirror_ball::CameraOverride> mirror_camera(float clock);
    // The frame the rig's timeline wants read now; none when none is, the
    // check's end noted once.
    std::optional<mirror_ball::WantedFrame> mirror_frame_due(float clock);
    // View `view` measured in `frame`, into the mirror facts: the frame
    // marked where it was read, to be saved as `view_picture_name(view)`.
    std::vector<std::uint8_t> mirror_view_seen(std::uint32_t view, const mirror_ball::FrameView& frame);
};

// The clock the scenarios' own timelines run on (the car-look walk, the
// mirror box's choreography): seconds since the client `started` at
// `monotonic` now. The running time `now` drops what the engine cannot step
// (four steps of 1/120 s a frame at most), so at a few frames a second it
// falls to a sixth of real time, while the race's ticks, and with them the
// scenario's tick limit, keep real time up to 40 a frame: a timeline on `now`
// would be cut short by the limit it was written against.
float timeline_clock(std::chrono::steady_clock::time_point monotonic,
                     std::chrono::steady_clock::time_point started);

// A scenario that judges the menu it comes back to (`CampaignFlow`) takes its
// verdict once that menu has been drawn after its walk was done, one that
// judges the room's line (`Room`) once that line has; or MENU_AWAITED_S of
// the client's clock after it, drawn or not.
inline constexpr double MENU_AWAITED_S = 5.0;
// Whether a walk that is done may be judged at `now` (s of the client's
// clock); the first call that sees the walk done marks when it was.
bool walk_judged(ScenarioRunner& r, double now);

}  // namespace client::scenario
