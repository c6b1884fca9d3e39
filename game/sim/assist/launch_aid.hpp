#pragma once
// The launch aid of the automatic clutch: the engine speed to hold while the
// car pulls away, and the clutch pedal that passes a wanted torque.

#include "game/sim/car/params.hpp"
#include "game/sim/num/fixed.hpp"

namespace game::sim::assist {

// The crankshaft speed (rad/s) to aim for while launching at `throttle`, with
// the driven wheels turning at `wheel_side` (their spin as crankshaft speed).
// At full throttle it is the engine's peak-torque speed, eased towards a
// lower one as the wheels catch up when the peak lies above 8200 rpm. An
// empty torque curve or an aim of zero stops the program.
Fixed launch_target(const car::CarParams& params, Fixed throttle, Fixed wheel_side);

// The clutch pedal position (0 = engaged, 1 = fully down) at which a clutch of
// `full_capacity` N·m passes `wanted` N·m, found by 20 halvings.
Fixed pedal_for_capacity(Fixed full_capacity, Fixed wanted);

}  // namespace game::sim::assist
