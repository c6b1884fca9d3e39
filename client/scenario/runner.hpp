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
#include "client/session/frame/hud_placement.hpp"
#include "game/pilot/pilot.hpp"
#include "game/race/race_time.hpp"
#include "game/race/replay/replay.hpp"
#include "kelvane-impl/scene/node/node.hpp"
#include "kelvane-material/material.hpp"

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
    std::uint64_t tick = 0;
    std::uint32_t key_step = 0;
    std::uint32_t race_against_stage = 0;  // the pause menu walk's step for the front pick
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

    // A scenario that judges the menu it comes back to: when its walk was
    // seen done (s of the client's clock), and whether the menu has been
    // drawn since.
    std::optional<double> walk_done_at;
    bool menu_drawn_after_walk = false;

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
};

// A scenario that judges the menu it comes back to (`CampaignFlow`) takes its
// verdict once that menu has been drawn after its walk was done, or
// MENU_AWAITED_S of the client's clock after it, drawn or not.
inline constexpr double MENU_AWAITED_S = 5.0;
// Whether a walk that is done may be judged at `now` (s of the client's
// clock); the first call that sees the walk done marks when it was.
bool walk_judged(ScenarioRunner& r, double now);

}  // namespace client::scenario
