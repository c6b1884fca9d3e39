#pragma once
// Pools fire rounds of their piece's bodies; a turret aims them at the car.
// Rounds not in flight are parked: back at their description pose and lost
// to the solver until they are fired again.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "game/sim/bodies/pieces.hpp"
#include "game/sim/bodies/pieces_run.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/collision/world.hpp"
#include "game/sim/features/features.hpp"
#include "game/sim/features/lob.hpp"
#include "game/sim/features/run.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/sim/shared.hpp"

namespace game::sim::features {

// Body k of the pool's piece as fired along the unit direction d at `speed`,
// `extra` metres out beyond the muzzle (and the barrel): the round keeps its
// own layout, turned from the firing axis onto d.
bodies::BodyState round(const PoolSpec& pool, std::size_t k, Vec3 d, Fixed speed, Fixed extra);

// Fires round r of the pool on race tick t: its bodies placed by `round`,
// the joints that hold them made whole, the shot counted and the piece woken.
void fire(const PoolSpec& pool, std::size_t rounds, const bodies::Pieces& pieces,
          Shared<bodies::PieceRun>& piece, PoolRun& run, Vec3 d, Fixed speed, std::size_t r, std::uint64_t t);

// One racing tick t of every pool in order: rounds parked by their life time
// or their park box, then a shot by the pool's timer or its turret.
void pools_tick(const bodies::Pieces& pieces, const collision::CollisionWorld& world, bodies::PiecesRun& run,
                const car::CarState& car, std::uint64_t t);

// A turret's solution this tick, before the cone and the turn: the road
// ahead of the car every few shots, else the car itself. None when no throw
// reaches.
std::optional<Lob> turret_solution(const PoolSpec& pool, const TurretSpec& turret, const PoolRun& state,
                                   bool ready, const collision::CollisionWorld& world,
                                   const car::CarState& car);

// The barrel turned by at most the turn per tick from `aim` toward `want`.
Vec3 turn_barrel(Vec3 aim, Vec3 want, const TurretSpec& turret);

}  // namespace game::sim::features
