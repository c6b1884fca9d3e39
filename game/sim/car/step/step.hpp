#pragma once
// The car step: one car advanced by one 5 ms tick in four substeps of
// 1.25 ms, together with the loose bodies it may touch, bit for bit the same
// on every machine and with any number of threads.

#include <cstdint>
#include <span>

#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/car/step/scratch.hpp"
#include "game/sim/collision/world.hpp"
#include "game/sim/controls/car_input.hpp"
#include "game/sim/effects/effects.hpp"
#include "game/sim/environment/air.hpp"
#include "game/sim/movers/mover.hpp"

namespace game::sim::bodies {
struct Dynamics;
}

namespace game::sim::car::step {

// The loose bodies' side of the shared solver for one tick: their solver
// bodies, contacts and joint rows, solved in the same passes as the car. A
// tick without bodies near the car passes none.
using Dynamics = bodies::Dynamics;

// What surrounds the car in this tick.
struct Surroundings {
    const collision::CollisionWorld& world;  // static, with water and surface zones
    // The track's movers, then one entry per loose body within reach (the
    // bodies' dynamics say which; a ball is a sphere about its pose).
    std::span<const movers::Mover> movers;
    std::span<const AirZone> air_zones;
    std::uint64_t tick = 0;  // poses the movers
};

// Steps the car on the calling thread's scratch. A thread whose scratch is
// already borrowed stops the program.
void step_among(const CarParams& params, CarState& state, const CarInput& input, const Surroundings& world,
                const Modifiers& modifiers, Dynamics* dynamics);

// The same on the given scratch.
void step_in_with(const CarParams& params, CarState& state, const CarInput& input, const Surroundings& world,
                  const Modifiers& modifiers, Dynamics* dynamics, Scratch& scratch);

// How the hull search runs: on the pool when the last substep's contacts
// touched four triangles or more (the game's way), or forced one way, for
// showing that both give the same bits.
enum class HullSearch : std::uint8_t { automatic, sequential, parallel };
void force_hull_search(HullSearch mode);

}  // namespace game::sim::car::step
