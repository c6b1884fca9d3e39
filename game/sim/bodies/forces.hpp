#pragma once
// The forces on the active loose bodies over one substep, applied straight to
// their velocities before any contact or joint row is built: gravity, the
// rolling resistance of balls, thrusters' pushes, push zones, wind and water.

#include "game/sim/bodies/dynamics.hpp"

namespace game::sim::bodies {

// Gravity, and for a ball that touched something in the last substep its
// rolling resistance. The caller visits every active slot in order.
void gravity_and_rolling(const Dynamics& d, std::uint32_t slot);

// The tick's pushes, in order; a push on a body that takes no part or is not
// active does nothing.
void apply_pushes(Dynamics& d);

// Push zones, wind and water on every active body with a buoyancy record,
// skipped as a whole on a track without any of them.
void apply_zones_wind_and_water(Dynamics& d);

}  // namespace game::sim::bodies
