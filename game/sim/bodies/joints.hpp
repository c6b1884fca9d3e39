#pragma once
// The rows that hold each acting joint together (point, axis and twist rows)
// and the limit, spring, damper, motor and winch rows of its kind, rebuilt
// every substep from the bodies' poses and warm-started with the impulses
// the rows ended the last substep with.

#include "game/sim/bodies/dynamics.hpp"

namespace game::sim::bodies {

// Fills every acting joint's row places, applies their warm-start impulses,
// and flattens the rows into the solver's `rows`, `packed` and `row_slots`.
// Also lists the bodies swinging on a hinge to the track for the car's kicks.
void build_joint_rows(const Pieces& pieces, Solver& solver);

}  // namespace game::sim::bodies
