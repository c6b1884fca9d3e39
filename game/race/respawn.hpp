#pragma once
// Putting the car back on the track by the last checkpoint it passed: the
// heading it faces and the search, ring by ring around the gate's centre, for
// a patch of ground where the car fits.

#include <optional>

#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/collision/world.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/obb.hpp"

namespace game::race {

// The way the car's nose points, seen from above: a horizontal unit vector,
// or zero. A car on its nose or tail gives the way its roof (nose down) or
// its floor (nose up) faces.
sim::Vec3 respawn_heading(const sim::car::CarState& car);

// The heading through a gate: along its thinnest axis, pointing the way the
// car saved at the gate was going (or its nose, when it was nearly still);
// the saved car's own heading when that axis is steep.
sim::Vec3 gate_heading(const track::Obb& gate, const sim::car::CarState& car_at_gate);

// The first free spot near the gate, in ring order and then direction order,
// with a car placed on it; nothing when none within 16 m passes or the gate
// lies more than 1 m below the track's floor (`floor_y`).
std::optional<sim::car::CarState> respawn_spot(const sim::car::CarParams& params,
                                               const sim::collision::CollisionWorld& world,
                                               const track::Obb& gate, const sim::car::CarState& car_at_gate,
                                               sim::Fixed floor_y);

}  // namespace game::race
