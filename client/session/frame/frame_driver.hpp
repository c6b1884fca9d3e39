#pragma once
// The fixed-step loop of a drawn frame: real time turned into 5 ms ticks of
// game time (5 ms / clock rate on the wall clock), at most 40 × rate ticks a
// frame so a stalled frame never tries to catch up more than 0.2 s, and the
// fraction of the next tick for drawing between the last two.
//
//   FrameDriver driver;                       // driver.clock for tests
//   driver.run_due(rate, holding, [&] { step(); });
//
// One tick of the player's run: the sampled controls go through the wire
// form and back, so the run, its replay and every re-drive see the same
// numbers.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "game/race/clock.hpp"
#include "game/race/replay/replay.hpp"
#include "game/race/run_state.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/controls/controls.hpp"
#include "game/track/track.hpp"
#include "game/wire/messages/room_state.hpp"
#include "game/wire/wire_input.hpp"
#include "kelvane-impl/engine/clock.hpp"

namespace client::session::frame {

using kelvane_impl::engine::Instant;

inline constexpr float TICK_S = 0.005f;
inline constexpr std::uint32_t MOST_TICKS_PER_RATE = 40;
// The most, in s of game time (s / clock rate on the wall clock), that a
// run's first tick is dated before the frame that runs it. A room server
// dates a run by when its first inputs reach it, and refuses a finish that
// comes more than a second of its clock before the run could have got
// there; a run dated a whole slow frame early (a frame at 3 a second, a
// clock at rate 8) would finish that much "too early". Half of that second
// leaves the other half to the network.
inline constexpr double FIRST_TICK_LEAD_MOST_S = 0.5;

// How fast the menu backdrop draws, measured once when armed: 3 s of
// warm-up frames, then the median of 300 frame gaps.
inline constexpr float CHECK_WARMUP_MS = 3000.0f;
inline constexpr std::size_t CHECK_SAMPLES = 300;
inline constexpr float CHECK_SLOW_MS = 25.0f;

struct GraphicsCheck {
    bool armed = false;
    float warmup_ms = 0.0f;
    std::vector<float> samples;  // ms
    bool slow = false;           // the median was above the slow mark
    float median_menu_ms = 0.0f;
};

// Whether a drawn frame feeds the graphics check: only the menu backdrop
// showing a run counts; play, a still menu and the start hold start it over.
enum class CheckFrame : std::uint8_t { StartOver, Sample };

// The least gap between frames that counts as a hitch: twice the capped
// frame period, never below 20 ms; 20 ms without a cap.
float hitch_threshold_ms(std::uint32_t frame_cap);

struct FrameDriver {
    kelvane_impl::engine::LoopClock clock;
    std::optional<Instant> tick_anchor;
    float tick_fraction = 0.0f;
    std::uint32_t physics_ticks = 0;  // ticks of the last frame that ran the loop
    float physics_ms = 0.0f;          // wall time of those ticks
    float physics_ms_avg = 0.0f;      // smoothed

    // The frame-gap measure.
    std::optional<Instant> gap_from;
    bool measured_over_track = false;  // whether the last measured frame was drawn over a track
    std::optional<Instant> hitch_logged_at;
    float frame_ms = 0.0f;  // smoothed gap, 0 before the first
    float worst_ms = 0.0f;
    std::uint32_t hitches = 0;
    GraphicsCheck graphics_check;

    // Measures the gap since the previous drawn frame and gives it back (none
    // on the first): the smoothed and worst gap, hitches, at most one "HITCH"
    // line each 0.25 s, and the graphics check. `draw_ms` is the renderer's
    // time of the frame; `load` reads the one-minute load average, asked only
    // for a line that is logged.
    std::optional<float> measure_frame(std::uint32_t frame_cap, CheckFrame check, float draw_ms,
                                       const std::function<std::optional<float>()>& load);

    // Whether the anchor is an instant of the client's clock (see `paced`).
    bool client_paced = false;
    // Whether the last frame held the ticks.
    bool held = false;

    // Runs the ticks due since the anchor (none while `holding`, which keeps
    // the anchor at the present so time held is never caught up) and gives
    // back how many ran. `rate` 0 counts as 1. `paced` is the present on the
    // client's clock when the ticks keep that clock (`client_instant`), none
    // when they keep the wall clock; a change of clock starts the anchor
    // afresh, so no time of one clock is caught up on the other.
    //
    // On the first frame after a hold the ticks count from the hold's end,
    // `hold_ended_ago_s` before this frame (on the clock the ticks keep; by
    // default as long ago as the last frame held): never earlier than that
    // frame, nor more than `FIRST_TICK_LEAD_MOST_S` of game time before this
    // one.
    std::uint32_t run_due(std::uint32_t rate, bool holding, const std::function<void()>& tick,
                          std::optional<Instant> paced = std::nullopt,
                          double hold_ended_ago_s = std::numeric_limits<double>::infinity());
};

// The client's clock (seconds since the client started, as its update steps
// count them) as an instant the fixed-step loop can keep pace with.
Instant client_instant(double seconds);

// Flag bits of a wire input's last byte.
inline constexpr std::uint8_t RESTART_BIT = 1u << 4;
inline constexpr std::uint8_t BACK_TO_START_BIT = 1u << 5;
// A restart pressed within this many ticks of a run's start is dropped.
inline constexpr std::uint64_t RESTART_GRACE_TICKS = 10;

// What became of the restart flag of a tick's input.
enum class RestartPress : std::uint8_t {
    None,         // not pressed
    Dropped,      // too early in the run; the flag is cleared
    StartOver,    // the run starts again; the tick ends
    BackToStart,  // a room's race: the car goes back, the race clock runs on
    Refused,      // a room's grid or results: the press does nothing
};

// Applies the room's and the run's rules to the restart flag of `wire`,
// leaving in it what the run is to be stepped with. `room` is the phase of
// the room the run is driven in, none solo.
RestartPress apply_restart_rules(game::wire::WireInput& wire,
                                 std::optional<game::wire::messages::RoomPhase> room,
                                 game::race::Phase run_phase, std::uint64_t run_ticks);

// The race time a run had when the room's race ran out: in the race phase
// once the phase's time, counted from `received_ms` (when the room state
// arrived) to `now_ms`, has gone; at once in the results. None while the
// race still runs and in every other phase. `racing_ticks` are the run's now.
std::optional<game::race::RaceTime> race_closed_time(const game::wire::messages::RoomState& room,
                                                     game::race::GameMs received_ms,
                                                     game::race::GameMs now_ms, std::uint64_t racing_ticks);

// The input of tick `tick` of a recording, all zero past its end.
game::wire::WireInput input_at(const std::vector<game::wire::WireInput>& inputs, std::uint64_t tick);

// Whether each run asked to start over, in the order they are acted on.
struct StepAnswers {
    bool player = false;
    bool ghost = false;
    bool backdrop = false;
};

// A run of the tick and its input; an absent run is not stepped.
struct TickRun {
    game::race::RunState* run = nullptr;
    game::sim::CarInput input{};
};

// Steps the tick's runs in one fork-join: the player's on one branch, the
// ghost and the backdrop run forked again on the other. Each branch touches
// only its own run; all three are done when this returns. The player's run
// alone is stepped on the calling thread, with the same result.
StepAnswers step_runs(const game::sim::car::CarParams& params, const game::track::Track& track,
                      TickRun player, TickRun ghost, TickRun backdrop);

// "test_loop_0m42s1250_1.replay": the track, the finish time and the run.
std::string replay_file_name(std::string_view track, game::race::RaceTime finish, std::uint32_t run_number);

// Saves the finished run's replay under `<config dir>/replays/`, atomically;
// the path written or the save's error.
common::Result<std::filesystem::path> save_finished_replay(const std::filesystem::path& config_dir,
                                                           const game::race::RunState& run,
                                                           const game::track::Track& track,
                                                           std::vector<game::wire::WireInput> inputs,
                                                           std::string car, std::string driver,
                                                           std::string_view build, std::uint32_t run_number);

}  // namespace client::session::frame
