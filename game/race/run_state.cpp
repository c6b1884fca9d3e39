#include "game/race/run_state.hpp"

#include <algorithm>

#include "common/numeric.hpp"
#include "game/race/respawn.hpp"
#include "game/sim/features/start.hpp"
#include "game/track/track.hpp"

namespace game::race {

namespace {

using sim::Fixed;
using sim::Vec3;
using sim::car::CarParams;
using sim::car::CarState;

const Fixed map_margin(100.0);  // m beyond the track's box before the car is off the map

CarState at_start_line(const CarParams& params, const sim::collision::CollisionWorld& world,
                       const StartLine& start) {
    return CarState::spawn_on_ground(params, world, start.position, start.direction);
}

// The effects after a respawn: `kept` running, and every kind the run ever
// triggered still counted as triggered.
sim::Effects carried(sim::Effects kept, const sim::Effects& before) {
    kept.triggered |= before.triggered;
    return kept;
}

// What both kinds of respawn finish with; the caller then sets the effects.
void place(RunState& run, CarState placed, const sim::bodies::Pieces& pieces) {
    placed.drivetrain.gear = 1;
    placed.tick = run.car.tick;
    run.car = placed;
    run.previous_position = run.car.position;
    run.respawns = common::checked_add(run.respawns, std::uint32_t{1}, "the respawn count overflows");
    run.pieces.reset(pieces);
    std::fill(run.zone_states.begin(), run.zone_states.end(), ZoneState::Idle);
}

}  // namespace

RunState RunState::at_start(const CarParams& params, const sim::collision::CollisionWorld& world,
                            const StartLine& start, std::size_t checkpoints, std::size_t pads) {
    RunState run;
    run.car = at_start_line(params, world, start);
    run.car.brake = Fixed(1.0);
    run.passed.assign(checkpoints, false);
    run.checkpoint_ticks.assign(checkpoints, std::nullopt);
    run.checkpoint_times.assign(checkpoints, std::nullopt);
    run.zone_states.assign(pads, ZoneState::Idle);
    run.previous_position = run.car.position;
    return run;
}

RunState RunState::at_start(const CarParams& params, const track::Track& track) {
    RunState run = at_start(params, track.collision, StartLine{track.start.position, track.start.forward},
                            track.checkpoints.size(), track.effect_zones.size());
    run.pieces = sim::bodies::PiecesRun::at_start(track.pieces);
    sim::features::start(track.pieces, run.pieces);
    return run;
}

bool RunState::held_off_the_map(const track::Track& track) const {
    return held_off_the_map(track.bounds);
}

bool RunState::held_off_the_map(const sim::collision::Box& bounds) const {
    const Vec3 p = car.position;
    return bounds.min.y - map_margin > p.y || p.x < bounds.min.x - map_margin ||
           p.x > bounds.max.x + map_margin || p.z < bounds.min.z - map_margin ||
           p.z > bounds.max.z + map_margin;
}

void stop_car(CarState& car) {
    car.velocity = {};
    car.angular_velocity = {};
    for (auto& wheel : car.wheels) {
        wheel.omega = Fixed(0.0);
        wheel.travel_velocity = Fixed(0.0);
        wheel.offset_velocity = {};
        wheel.tilt_velocity = {};
    }
    car.impact.bumper.reset();
    car.impact.impulse = Fixed(0.0);
    car.impact.body_impulse = Fixed(0.0);
    car.impact.point = {};
    car.impact.normal = {};
    car.impact.scraping = false;
}

CheckpointPass pass_checkpoints(RunState& run, std::span<const track::Checkpoint> checkpoints,
                                const track::Obb& finish, std::uint64_t t0) {
    CheckpointPass pass;
    if (std::all_of(run.passed.begin(), run.passed.end(), [](bool p) { return p; })) {
        pass.already_in_finish = finish.contains(run.previous_position);
    }
    for (std::size_t i = 0; i < checkpoints.size(); ++i) {
        if (run.passed[i]) continue;
        const auto entry = checkpoints[i].entered_gate(run.previous_position, run.car.position);
        if (!entry) continue;
        run.passed[i] = true;
        run.checkpoint_ticks[i] = run.racing_ticks;
        run.checkpoint_times[i] = RaceTime::at_fraction(t0, entry->t);
        pass.latest = pass.latest ? pass.latest->max(entry->t) : entry->t;
        run.car_at_checkpoint = run.car;
        run.last_gate = entry->gate;
        run.effects_at_checkpoint = run.effects;
    }
    return pass;
}

void cross_finish(RunState& run, const track::Obb& finish, const CheckpointPass& pass, std::uint64_t t0) {
    if (!std::all_of(run.passed.begin(), run.passed.end(), [](bool p) { return p; })) return;
    if (pass.already_in_finish) return;
    auto fraction = finish.segment_entry(run.previous_position, run.car.position);
    if (!fraction) return;
    if (pass.latest) fraction = fraction->max(*pass.latest);
    run.phase = Phase::Finished;
    run.finish_tick = run.racing_ticks;
    run.finish_time = RaceTime::at_fraction(t0, *fraction);
}

void return_to_start(RunState& run, const CarParams& params, const sim::collision::CollisionWorld& world,
                     const StartLine& start, const sim::bodies::Pieces& pieces) {
    place(run, at_start_line(params, world, start), pieces);
    std::fill(run.passed.begin(), run.passed.end(), false);
    std::fill(run.checkpoint_ticks.begin(), run.checkpoint_ticks.end(), std::nullopt);
    std::fill(run.checkpoint_times.begin(), run.checkpoint_times.end(), std::nullopt);
    run.car_at_checkpoint.reset();
    run.last_gate.reset();
    run.effects_at_checkpoint.reset();
    run.effects = carried(sim::Effects{}, run.effects);
}

void respawn_at_checkpoint(RunState& run, const CarParams& params,
                           const sim::collision::CollisionWorld& world, const StartLine& start, Fixed floor_y,
                           const sim::bodies::Pieces& pieces) {
    std::optional<CarState> spot;
    if (run.car_at_checkpoint && run.last_gate) {
        spot = respawn_spot(params, world, *run.last_gate, *run.car_at_checkpoint, floor_y);
    }
    place(run, spot ? *spot : at_start_line(params, world, start), pieces);
    run.effects = carried(run.effects_at_checkpoint.value_or(sim::Effects{}), run.effects);
}

}  // namespace game::race
