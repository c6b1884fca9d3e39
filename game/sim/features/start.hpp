#pragma once
// A run's features at the start of a run: every timer and thruster idle,
// every pool's barrel along its firing axis, and the rounds a pool starts
// with already on their way.

#include "game/sim/bodies/pieces.hpp"
#include "game/sim/bodies/pieces_run.hpp"

namespace game::sim::features {

// Brings the run's features and its pools' pieces to the start of a run.
// What is already there is not written, so runs made together keep sharing
// their records.
void start(const bodies::Pieces& pieces, bodies::PiecesRun& run);

}  // namespace game::sim::features
