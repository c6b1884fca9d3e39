#include "game/race/tick.hpp"

#include <optional>
#include <string>

#include "common/log.hpp"
#include "common/numeric.hpp"
#include "game/race/effect_zones.hpp"
#include "game/sim/bodies/car_reach.hpp"
#include "game/sim/bodies/dynamics.hpp"
#include "game/sim/bodies/work.hpp"
#include "game/sim/car/step/step.hpp"
#include "game/sim/debug_form.hpp"

namespace game::race {

namespace {

using sim::CarInput;
using sim::Fixed;
using sim::Modifiers;
using sim::car::CarParams;

constexpr std::string_view log_target = "game::sim::race";

void count_tick(RunState& run) {
    run.ticks = common::checked_add(run.ticks, std::uint64_t{1}, "the run's tick count overflows");
}

void count_racing_tick(RunState& run) {
    run.racing_ticks =
        common::checked_add(run.racing_ticks, std::uint64_t{1}, "the run's racing tick count overflows");
}

void end_countdown(RunState& run) {
    if (run.phase == Phase::Countdown && run.ticks >= countdown_ticks) run.phase = Phase::Racing;
}

// What the car step is given of the tick's controls: the five axes and the
// two shift flags, shaped by the phase. The brakes are held through the
// countdown, and a finished car coasts.
CarInput driving_input(Phase phase, const CarInput& controls) {
    CarInput input;
    if (phase == Phase::Finished) return input;
    input.steer = controls.steer;
    input.throttle = controls.throttle;
    input.brake = controls.brake;
    input.clutch = controls.clutch;
    input.handbrake = controls.handbrake;
    input.shift_up = controls.shift_up;
    input.shift_down = controls.shift_down;
    if (phase == Phase::Countdown) {
        input.brake = Fixed(1.0);
        input.clutch = Fixed(1.0);
        input.handbrake = Fixed(1.0);
    }
    return input;
}

// The effects act only while racing.
Modifiers driving_modifiers(const RunState& run, const CarInput& controls) {
    if (run.phase != Phase::Racing) return Modifiers{};
    return run.effects.modifiers(controls.throttle, controls.steer);
}

// The car, and the loose bodies near it, through one tick, on the thread's
// body work buffer. The features act and the held pieces are let go on
// every tick, with or without loose bodies near the car; the bodies are
// solved together with the car only when one takes part.
void coupled_step(const CarParams& params, const track::Track& track, RunState& run, const CarInput& input,
                  Modifiers modifiers) {
    using sim::bodies::CarReach;
    using sim::car::step::Surroundings;
    sim::bodies::Work work = sim::bodies::Work::take();
    modifiers.extra_acceleration =
        work.prepare(track.pieces, track.collision, run.pieces, run.car, run.ticks);
    // Only loose bodies ask how far the car reaches: a track without pieces
    // never works it out.
    const CarReach reach = track.pieces.pieces.empty() ? CarReach{} : CarReach::of(params, run.car);
    if (work.begin(track.pieces, track.movers, track.collision, run.pieces, reach, params.body_solver)) {
        sim::bodies::Dynamics bodies{.pieces = track.pieces,
                                     .world = &track.collision,
                                     .water = track.collision.water,
                                     .air_zones = track.air_zones,
                                     .params = params,
                                     .solver = work.solver};
        const Surroundings around{track.collision, work.movers, track.air_zones, run.ticks};
        sim::car::step::step_among(params, run.car, input, around, modifiers, &bodies);
        work.finish(track.pieces, run.pieces, CarReach::of(params, run.car), params.body_solver,
                    track.bounds.min.y);
    } else {
        const Surroundings around{track.collision, track.movers, track.air_zones, run.ticks};
        sim::car::step::step_among(params, run.car, input, around, modifiers, nullptr);
    }
    work.after_step(track.pieces, run.pieces, run.ticks);
    sim::bodies::Work::put(std::move(work));
    sim::bodies::release(track.pieces.pieces, run.pieces.pieces, run.ticks);
}

// A car or pieces state no tick can come from.
bool broken(const RunState& run) {
    return run.car.insanity() || run.pieces.insanity();
}

// Back to the start or to the last gate, while racing only.
void respawn_if_asked(const CarParams& params, const track::Track& track, RunState& run,
                      const CarInput& controls) {
    if (run.phase != Phase::Racing) return;
    const StartLine start{track.start.position, track.start.forward};
    if (controls.to_start) {
        return_to_start(run, params, track.collision, start, track.pieces);
    } else if (controls.respawn) {
        respawn_at_checkpoint(run, params, track.collision, start, track.bounds.min.y, track.pieces);
    }
}

}  // namespace

void car_broke(const RunState& run, std::string_view reason) {
    common::log::error(log_target,
                       "the car broke on tick {} of its run, which starts over: {}. The whole car: {}",
                       run.ticks, reason, sim::debug_text(run.car));
}

bool tick(const CarParams& params, const track::Track& track, RunState& run, const CarInput& controls) {
    if (controls.restart) return true;
    if (broken(run)) return true;

    run.previous_position = run.car.position;
    respawn_if_asked(params, track, run, controls);
    const WheelContacts before = wheel_contacts(run.car);

    if (run.held_off_the_map(track)) {
        count_tick(run);
        if (run.phase == Phase::Countdown) {
            end_countdown(run);
        } else if (run.phase == Phase::Racing) {
            count_racing_tick(run);
        }
        stop_car(run.car);
        return false;
    }

    coupled_step(params, track, run, driving_input(run.phase, controls), driving_modifiers(run, controls));

    // The pieces' reason goes into the same line as the car's.
    if (const auto reason = run.pieces.insanity()) {
        car_broke(run, *reason);
        return true;
    }
    if (const auto reason = run.car.insanity()) {
        car_broke(run, *reason);
        return true;
    }

    if (run.phase == Phase::Racing) run.effects.after_step();
    count_tick(run);

    switch (run.phase) {
        case Phase::Countdown:
            end_countdown(run);
            break;
        case Phase::Finished:
            break;
        case Phase::Racing: {
            const std::uint64_t t0 = run.racing_ticks;
            count_racing_tick(run);
            const CheckpointPass pass = pass_checkpoints(run, track.checkpoints, track.finish, t0);
            update_effect_zones(track.effect_zones, before, params, track.collision,
                                ZoneRun{run.car, run.previous_position, run.effects, run.zone_states});
            cross_finish(run, track.finish, pass, t0);
            break;
        }
    }

    if (run.held_off_the_map(track)) stop_car(run.car);
    return false;
}

}  // namespace game::race
