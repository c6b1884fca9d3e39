#pragma once
// One car's run on one track: the car and the race rules' bookkeeping —
// phase, tick counts, checkpoints, finish, the respawn point and the effect
// pads' states — with the parts of a race tick that need no car step: the
// off-the-map test, the checkpoints and the finish, and putting the car back
// at the start or by the last gate.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "game/race/effect_zones.hpp"
#include "game/race/phase.hpp"
#include "game/race/race_time.hpp"
#include "game/sim/bodies/pieces.hpp"
#include "game/sim/bodies/pieces_run.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/collision/box.hpp"
#include "game/sim/collision/world.hpp"
#include "game/sim/effects/effects.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/checkpoint.hpp"
#include "game/track/obb.hpp"

namespace game::track {
struct Track;
}

namespace game::race {

// Ticks of countdown before the race starts: 1.2 s.
inline constexpr std::uint64_t countdown_ticks = 240;

// Where a run starts and is sent back to.
struct StartLine {
    sim::Vec3 position;
    sim::Vec3 direction;
};

struct RunState {
    sim::car::CarState car;
    Phase phase = Phase::Countdown;
    std::uint64_t ticks = 0;         // every tick stepped, in every phase
    std::uint64_t racing_ticks = 0;  // ticks stepped while racing
    sim::Vec3 previous_position;     // the car's position at the start of the tick
    std::uint32_t respawns = 0;      // respawns and returns to the start
    std::vector<bool> passed;        // per checkpoint, in track order
    std::vector<std::optional<std::uint64_t>> checkpoint_ticks;
    std::vector<std::optional<RaceTime>> checkpoint_times;
    // The respawn point: set together at every checkpoint passed, cleared
    // together by a return to the start.
    std::optional<track::Obb> last_gate;
    std::optional<sim::car::CarState> car_at_checkpoint;
    sim::Effects effects;
    std::optional<sim::Effects> effects_at_checkpoint;
    // Set together, once, at the finish; never cleared.
    std::optional<std::uint64_t> finish_tick;
    std::optional<RaceTime> finish_time;
    std::vector<ZoneState> zone_states;  // per effect pad, in track order
    // The track's loose pieces and features in this run; shared with clones
    // of the run until one of them changes a piece.
    sim::bodies::PiecesRun pieces;

    // A run at the start line, counting down, its car spawned on the ground
    // with the brake held.
    static RunState at_start(const sim::car::CarParams& params, const sim::collision::CollisionWorld& world,
                             const StartLine& start, std::size_t checkpoints, std::size_t pads);
    // The same on a whole track: its start line, one entry per checkpoint and
    // per effect pad.
    static RunState at_start(const sim::car::CarParams& params, const track::Track& track);

    // More than 100 m below the track's box or beside it; there is no limit
    // above.
    bool held_off_the_map(const sim::collision::Box& bounds) const;
    bool held_off_the_map(const track::Track& track) const;
};

// Holds the car still where it is: every motion zeroed, the last impact
// forgotten but for its surface.
void stop_car(sim::car::CarState& car);

// The gates of a racing tick, before and after the effect pads: the
// checkpoints passed along the tick's path, then the finish. `t0` is the
// racing tick count before this tick; `racing_ticks` has already counted it.
struct CheckpointPass {
    bool already_in_finish = false;    // every checkpoint passed and the tick began in the finish box
    std::optional<sim::Fixed> latest;  // the fraction at which the tick's last checkpoint was passed
};
CheckpointPass pass_checkpoints(RunState& run, std::span<const track::Checkpoint> checkpoints,
                                const track::Obb& finish, std::uint64_t t0);
// Never timed before the tick's last checkpoint.
void cross_finish(RunState& run, const track::Obb& finish, const CheckpointPass& pass, std::uint64_t t0);

// Both kinds of respawn put the track's loose pieces (`pieces`, the track's
// description of them) back as they were at the start and set every pad idle.
//
// Back to the start line with the race clock running: checkpoint progress
// and the respawn point cleared, effects emptied but for the kinds ever
// triggered.
void return_to_start(RunState& run, const sim::car::CarParams& params,
                     const sim::collision::CollisionWorld& world, const StartLine& start,
                     const sim::bodies::Pieces& pieces);

// To a free spot by the last gate passed, or to the start line when there is
// none or none is found; the checkpoint progress stays, and the effects are
// those saved at the checkpoint.
void respawn_at_checkpoint(RunState& run, const sim::car::CarParams& params,
                           const sim::collision::CollisionWorld& world, const StartLine& start,
                           sim::Fixed floor_y, const sim::bodies::Pieces& pieces);

}  // namespace game::race
