#pragma once
// The checks spawning makes of a parameter set before the car drives: every
// value the car step divides by or takes a root of. Unusable parameters are
// a defect of the build, not a player's error: the first broken check stops
// the program with its message.

namespace game::sim::car {

struct CarParams;

void check_params(const CarParams& params);

}  // namespace game::sim::car
