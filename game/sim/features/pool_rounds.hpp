#pragma once
// How a pool's piece is cut into rounds, and the axis the pool fires along.

#include <cstddef>

#include "game/sim/bodies/pieces.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::features {

// The unit z axis turned by the pool's orientation: where an unaimed pool
// fires, and where a turret's barrel points at the start.
Vec3 firing_axis(const PoolSpec& pool);

// Whole rounds of the pool's piece: its bodies in groups of `round_bodies`,
// left-over bodies belonging to none. A pool whose piece is not on the track
// stops the program; a round size of 0 gives no rounds.
std::size_t round_count(const PoolSpec& pool, const bodies::Pieces& pieces);

}  // namespace game::sim::features
