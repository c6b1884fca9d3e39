#pragma once
// The body work of one tick, on the stepping thread's own buffer: before the
// car step it chooses the pieces that take part, wakes what must wake, fills
// the shared solver with their bodies, pairs and joints and lists the bodies
// the car may touch among its movers; after the car step it writes the
// bodies back, wears and breaks joints, reels winches, steps the ropes and
// puts still pieces to sleep. Every list keeps its room from tick to tick,
// so a warm thread allocates nothing here.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "game/sim/bodies/car_reach.hpp"
#include "game/sim/bodies/dynamics.hpp"
#include "game/sim/bodies/pieces.hpp"
#include "game/sim/bodies/pieces_run.hpp"
#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/collision/world.hpp"
#include "game/sim/movers/mover.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::bodies {

inline constexpr Fixed tick_length{0.005};  // s

inline Vec3 same(Fixed d) {
    return {d, d, d};
}

// The most entries the car's list of movers holds: a contact carries its
// entry plus one in a byte, where 255 is taken.
inline constexpr std::size_t most_car_movers = 254;

struct Work {
    // The solver the car step is lent: slots, bodies, pairs, joints, the
    // features' pushes, zones and sensors, and what the car touched.
    Solver solver;
    // What the car collides with this tick: the track's movers, then one
    // fixed-pose entry per body within its reach.
    std::vector<movers::Mover> movers;
    std::vector<std::pair<Fixed, std::uint32_t>> sweep;  // low x edge of each slot's reach, slot
    std::vector<std::pair<std::uint32_t, std::uint32_t>> joint_pairs;  // slots joined by a joint, sorted
    std::vector<std::size_t> active_pieces;                            // simulated this tick, ascending
    std::vector<Vec3> thruster_velocities;  // each thruster body's velocity before the car step
    std::vector<std::pair<Fixed, std::uint32_t>> near_car;  // squared distance from the car, slot

    // The thread's buffer, leaving an empty one in its place; `put` gives it
    // back.
    static Work take();
    static void put(Work work);

    // The features' actions before the car step; gives the car's zone push.
    Vec3 prepare(const Pieces& pieces, const collision::CollisionWorld& world, PiecesRun& run,
                 const car::CarState& car, std::uint64_t tick);

    // Readies the tick's solver; true when a piece takes part, and then the
    // car step gets `movers` and `solver`, else the track's movers alone.
    bool begin(const Pieces& pieces, std::span<const movers::Mover> track_movers,
               const collision::CollisionWorld& world, PiecesRun& run, const CarReach& reach,
               const car::BodySolverParams& settings);

    // Writes the tick's results back; only after a `begin` that gave true.
    // `lowest` is the lowest height of the track's box.
    void finish(const Pieces& pieces, PiecesRun& run, const CarReach& reach,
                const car::BodySolverParams& settings, Fixed lowest);

    // The features' thrusters and timers after the car step.
    void after_step(const Pieces& pieces, PiecesRun& run, std::uint64_t tick);
};

}  // namespace game::sim::bodies
