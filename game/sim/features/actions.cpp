// The features' part of a tick's body work: before the car step the zones,
// breaks, thrusters and pools act; after it the thrusters that were hit or
// touched are lit and the timers move on.

#include <algorithm>
#include <limits>

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/sim/bodies/work.hpp"
#include "game/sim/features/index.hpp"
#include "game/sim/features/pool.hpp"
#include "game/sim/features/timing.hpp"
#include "game/sim/features/zones.hpp"

namespace game::sim::bodies {
namespace {

using features::checked_index;

bool has_features(const features::Features& f) {
    return !(f.timers.empty() && f.thrusters.empty() && f.pools.empty() && f.zones.empty() &&
             f.breaks.empty());
}

// Race ticks count from the end of the countdown.
std::int64_t race_tick(std::uint64_t tick) {
    if (tick > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        common::panic("a run's tick count is beyond the race clock");
    }
    return static_cast<std::int64_t>(tick) - static_cast<std::int64_t>(countdown_ticks);
}

const BodyState& body_of(const Pieces& pieces, const PiecesRun& run, std::size_t body, std::size_t piece) {
    const PieceSpec& spec = pieces.pieces[checked_index(piece, pieces.pieces.size(), "piece")];
    const PieceRun& state = *run.pieces[checked_index(piece, run.pieces.size(), "piece")];
    return state.bodies[checked_index(body - spec.bodies.first, state.bodies.size(), "body")];
}

// Wakes the pieces a pushing zone reaches: a held piece never, an awake one
// only when some of its bodies fell asleep.
void wake_in_zone(const features::ZoneSpec& zone, const Pieces& pieces, PiecesRun& run) {
    const std::size_t count = std::min(pieces.pieces.size(), run.pieces.size());
    for (std::size_t p = 0; p < count; ++p) {
        const PieceRun& piece = *run.pieces[p];
        if (piece.held) continue;
        if (piece.awake && std::none_of(piece.bodies.begin(), piece.bodies.end(),
                                        [](const BodyState& b) { return b.asleep; })) {
            continue;
        }
        if (boxes_meet(piece.bounds_min, piece.bounds_max, zone.bounds_min, zone.bounds_max))
            wake(run.pieces[p]);
    }
}

void snap_breaks(const Pieces& pieces, PiecesRun& run, std::uint64_t t) {
    for (const features::BreakSpec& brk : pieces.features.breaks) {
        const features::TimerRun& timer =
            run.features->timers[checked_index(brk.timer, run.features->timers.size(), "timer")];
        if (!features::timing::fired_just_before(timer, t)) continue;
        const PieceSpec& spec = pieces.pieces[checked_index(brk.piece, pieces.pieces.size(), "piece")];
        Shared<PieceRun>& piece = run.pieces[checked_index(brk.piece, run.pieces.size(), "piece")];
        const std::size_t joint = checked_index(brk.joint - spec.joints.first, piece->joints.size(), "joint");
        if (piece->joints[joint].broken) continue;
        piece.make_unique().joints[joint].broken = true;
        wake(piece);
    }
}

void run_thrusters(Work& work, const Pieces& pieces, PiecesRun& run, std::uint64_t t) {
    const std::vector<features::ThrusterSpec>& thrusters = pieces.features.thrusters;
    work.thruster_velocities.resize(thrusters.size());
    if (run.features->thrusters.size() < thrusters.size()) {
        common::panic("a run's features have fewer thrusters than its track");
    }
    for (std::size_t i = 0; i < thrusters.size(); ++i) {
        const features::ThrusterSpec& thruster = thrusters[i];
        const features::ThrusterRun& now = run.features->thrusters[i];
        if (thruster.timer && !(now.started && now.start == t)) {
            const features::TimerRun& timer =
                run.features->timers[checked_index(*thruster.timer, run.features->timers.size(), "timer")];
            if (features::timing::fired_just_before(timer, t)) {
                run.features.make_unique().thrusters[i] = {.started = true, .start = t};
            }
        }
        const features::ThrusterRun& state = run.features->thrusters[i];
        const BodyState& body = body_of(pieces, run, thruster.body, thruster.piece);
        if (state.started && state.start <= t &&
            t < common::checked_add(state.start, thruster.burn,
                                    "a thruster's burn ends beyond the race clock")) {
            work.solver.pushes.push_back({.body = thruster.body,
                                          .point = thruster.point,
                                          .force = thruster.direction * thruster.force});
            const bool moving = run.pieces[thruster.piece]->awake && !body.asleep;
            if (!moving) wake(run.pieces[thruster.piece]);
        }
        // Read again: waking copies a shared piece.
        work.thruster_velocities[i] = body_of(pieces, run, thruster.body, thruster.piece).velocity;
        if (thruster.touch &&
            (!state.started ||
             t >= common::checked_add(state.start, thruster.touch->ticks,
                                      "a thruster's touch time ends beyond the race clock"))) {
            work.solver.sensors.push_back(
                {.body = thruster.body, .pivot = thruster.touch->pivot, .turn = thruster.touch->turn});
        }
    }
}

}  // namespace

Vec3 Work::prepare(const Pieces& pieces, const collision::CollisionWorld& world, PiecesRun& run,
                   const car::CarState& car, std::uint64_t tick) {
    solver.pushes.clear();
    solver.body_zones.clear();
    solver.touched_bodies.clear();
    solver.sensors.clear();
    const features::Features& f = pieces.features;
    if (!has_features(f)) return {};
    const std::int64_t t = race_tick(tick);

    const Vec3 push = features::car_push(f, *run.features, car.position, t);
    for (std::size_t z = 0; z < f.zones.size(); ++z) {
        const features::ZoneSpec& zone = f.zones[z];
        if (!zone.bodies || zone.push == Vec3{} || !features::zone_acts(zone, *run.features, t)) continue;
        solver.body_zones.push_back(static_cast<std::uint32_t>(z));
        wake_in_zone(zone, pieces, run);
    }
    if (t < 0) return push;

    const std::uint64_t now = static_cast<std::uint64_t>(t);
    snap_breaks(pieces, run, now);
    run_thrusters(*this, pieces, run, now);
    features::pools_tick(pieces, world, run, car, now);
    return push;
}

void Work::after_step(const Pieces& pieces, PiecesRun& run, std::uint64_t tick) {
    const features::Features& f = pieces.features;
    if (tick < countdown_ticks || !has_features(f)) return;
    const std::uint64_t t = tick - countdown_ticks;

    for (std::size_t i = 0; i < f.thrusters.size(); ++i) {
        const features::ThrusterSpec& thruster = f.thrusters[i];
        const features::ThrusterRun& state =
            run.features->thrusters[checked_index(i, run.features->thrusters.size(), "thruster")];
        const BodyState& body = body_of(pieces, run, thruster.body, thruster.piece);
        bool hit = false;
        if (!state.started && thruster.hit) {
            const Vec3 before = thruster_velocities[checked_index(i, thruster_velocities.size(), "thruster")];
            const Fixed mass = pieces.bodies[checked_index(thruster.body, pieces.bodies.size(), "body")].mass;
            hit = *thruster.hit < (body.velocity - before).length() * mass;
        }
        const bool touched = std::find(solver.touched_bodies.begin(), solver.touched_bodies.end(),
                                       thruster.body) != solver.touched_bodies.end();
        bool starts = hit;
        if (touched && thruster.touch) {
            const bool burning =
                state.started &&
                t < common::checked_add(state.start, thruster.touch->ticks,
                                        "a thruster's touch time ends beyond the race clock");
            starts = !(burning && !hit);
        }
        if (starts) {
            run.features.make_unique().thrusters[i] = {
                .started = true,
                .start = common::checked_add(t, std::uint64_t{1}, "a thruster starts beyond the race clock")};
        }
    }

    // In list order: a timer waiting for an earlier one sees it fire in the
    // same tick.
    for (std::size_t i = 0; i < f.timers.size(); ++i) {
        const std::optional<features::TimerRun> next =
            features::timing::next(f.timers[i], i, run.features->timers, run.pieces, t);
        if (next) run.features.make_unique().timers[i] = *next;
    }
}

}  // namespace game::sim::bodies
