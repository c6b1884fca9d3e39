#include "game/sim/car/step/step.hpp"

#include <atomic>
#include <optional>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/sim/car/engine_torque.hpp"
#include "game/sim/car/step/loose_bodies.hpp"
#include "game/sim/car/step/soft.hpp"
#include "game/sim/car/step/tick.hpp"

namespace game::sim::car::step {

namespace {

struct ThreadScratch {
    std::optional<Scratch> scratch;
    bool borrowed = false;
};

thread_local ThreadScratch thread_scratch;

// Gives the thread's scratch back even when the step panics under a test's
// catcher, so the thread can step again.
class ScratchLoan {
public:
    ScratchLoan() {
        if (thread_scratch.borrowed)
            common::panic(
                "a thread's car step scratch is already borrowed: car steps on one thread do not nest");
        thread_scratch.borrowed = true;
        if (!thread_scratch.scratch) thread_scratch.scratch.emplace();
    }
    ~ScratchLoan() { thread_scratch.borrowed = false; }
    ScratchLoan(const ScratchLoan&) = delete;
    ScratchLoan& operator=(const ScratchLoan&) = delete;
    Scratch& operator*() const { return *thread_scratch.scratch; }
};

void engine_free_run(Tick& t) {
    const CarParams& p = t.params;
    const DrivetrainState& d = t.state.drivetrain;
    t.state.engine.omega = t.engine[0].speed;
    Fixed share(1.0);
    if (d.gear > 0) {
        share = p.drivetrain.gear_torque.at(static_cast<std::size_t>(d.gear - 1));
    } else if (d.gear < 0) {
        share = p.drivetrain.gear_torque.at(0);
    }
    const Fixed multiplier = (share * t.modifiers.power) * p.drivetrain.efficiency;
    const Fixed throttle = t.shifting() ? Fixed(0.0) : t.input.throttle;
    const Fixed torque = car::engine_torque(p.engine, t.state.engine, throttle, multiplier);
    t.engine[0].speed = t.engine[0].speed + (torque * t.inv_engine_inertia) * substep_length;
}

void brakes_and_rolling_drag(Tick& t) {
    const CarParams& p = t.params;
    const solver::Body& body = t.bodies[0];
    const Vec3 forward = body.orientation.rotate(z_axis);
    const bool backwards = (body.velocity - t.mean_ground_velocity).dot(forward) < Fixed(-0.5);
    const Fixed total = t.brake_input * p.brakes.max_torque_total;
    for (std::size_t w = 0; w < 4; ++w) {
        const std::size_t share_of = backwards ? (w < 2 ? w + 2 : w - 2) : w;
        Fixed torque = total * t.brake_shares[share_of];
        const WheelParams& wp = p.wheels[w];
        const WheelState& ws = t.state.wheels[w];
        const SurfaceProps& surface = p.surfaces[static_cast<std::size_t>(ws.surface)];
        Fixed drag;
        if (ws.in_contact && surface.soft_depth > Fixed(0.0)) {
            const Fixed s = ws.soft_lift.max(Fixed(0.0)).min(surface.soft_depth);
            const Fixed f = (Fixed(1.0) - s / surface.soft_depth).clamp(Fixed(0.0), Fixed(1.0));
            drag = ((surface.rolling_resistance + surface.soft_stick * f) * ws.grip_load) * wp.radius +
                   soft::compaction(surface, wp.width, f) * wp.radius;
        } else {
            drag = (surface.rolling_resistance * ws.grip_load) * wp.radius;
        }
        torque = torque + drag;
        if (w >= 2 && t.input.handbrake > Fixed(0.0)) torque = torque + t.handbrake_torque;
        t.brake_torque[w] = torque;
    }
}

void mark_out_of_place(Tick& t) {
    const solver::Body& body = t.bodies[0];
    for (std::size_t w = 0; w < 4; ++w) {
        const WheelParams& wp = t.params.wheels[w];
        const Vec3 hardpoint = body.position + body.orientation.rotate(wp.hardpoint);
        const Vec3 d = body.orientation.conjugate().rotate(t.bodies[w + 1].position - hardpoint);
        const Fixed travel = d.y + wp.rest_length;
        t.out_of_place[w] =
            d.x.abs().max(d.z.abs()) > Fixed(0.4) || travel > t.travel_high[w] || travel < t.travel_low[w];
    }
}

void run_substep(Tick& t) {
    Scratch& sc = t.scratch;
    sc.mover_poses.clear();
    for (const movers::Mover& m : t.world.movers) sc.mover_poses.push_back(m.pose(t.world.tick, t.substep));
    loose_bodies::begin_substep(t);

    DrivetrainState& d = t.state.drivetrain;
    if (d.shift_timer > Fixed(0.0)) d.shift_timer = (d.shift_timer - substep_length).max(Fixed(0.0));

    t.knuckles = knuckles(t.bodies[0].orientation, t.turns);
    free_forces(t);
    engine_free_run(t);
    brakes_and_rolling_drag(t);
    mark_out_of_place(t);

    gather_body_contacts(t);
    gather_tyre_contacts(t);
    loose_bodies::pair_up(t, sc.hull_contacts);
    loose_bodies::pair_up(t, sc.link_contacts);
    for (ContactList& list : sc.tyre_contacts) loose_bodies::pair_up(t, list);

    solve_substep(t);
    after_substep(t);
}

}  // namespace

void change_gear(DrivetrainState& d, const CarParams& params, const CarInput& input) {
    const auto forward_gears = static_cast<std::int64_t>(params.drivetrain.gears.size());
    const bool timer_running = d.shift_timer > Fixed(0.0);
    const std::int8_t before = d.gear;
    bool down = input.shift_down;
    if (input.shift_up) {
        if (timer_running) {
            d.refused_shifts += 1;
            return;
        }
        if (d.gear < forward_gears) {
            if (d.gear <= 0) {
                d.gear = 1;
            } else {
                d.gear = static_cast<std::int8_t>(d.gear + 1);
                d.shift_timer = params.drivetrain.shift_time;
            }
            down = false;
        }
    }
    if (down && d.gear == before) {
        if (timer_running) {
            d.refused_shifts += 1;
            return;
        }
        if (d.gear >= 2) {
            d.gear = static_cast<std::int8_t>(d.gear - 1);
            d.shift_timer = params.drivetrain.shift_time;
        } else {
            d.gear = -1;
        }
    }
    if (d.gear != before) d.clutch_locked = false;
}

void step_in_with(const CarParams& params, CarState& state, const CarInput& input, const Surroundings& world,
                  const Modifiers& modifiers, Dynamics* dynamics, Scratch& scratch) {
    Tick t{params, state, input, world, modifiers, dynamics, scratch};
    state.impact = ImpactInfo{};
    change_gear(state.drivetrain, params, input);
    prepare(t);
    for (std::uint32_t s = 0; s < 4; ++s) {
        t.substep = s;
        run_substep(t);
    }
    write_back(t);
}

void step_among(const CarParams& params, CarState& state, const CarInput& input, const Surroundings& world,
                const Modifiers& modifiers, Dynamics* dynamics) {
    ScratchLoan loan;
    step_in_with(params, state, input, world, modifiers, dynamics, *loan);
}

}  // namespace game::sim::car::step
