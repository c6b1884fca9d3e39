#pragma once
// Turns the pieces a map describes into the track's simulation records:
// every description checked, each piece's bodies ordered, each body's solid,
// collision world, mass properties and pose made, its joints resolved, and
// the whole set checked once more. The first problem ends the assembly and
// comes back as one text.

#include <vector>

#include "common/error.hpp"
#include "game/sim/bodies/piece_node.hpp"
#include "game/sim/bodies/pieces.hpp"

namespace game::sim::bodies::file {

// The most bodies a piece may have.
inline constexpr std::size_t most_piece_bodies = 200;

// Pieces in the order the map reader found them.
common::Result<Pieces> assemble(std::vector<PieceNode> nodes);

}  // namespace game::sim::bodies::file
