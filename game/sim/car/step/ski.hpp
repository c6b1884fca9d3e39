#pragma once
// A ski that planes on water: one soft contact that lifts it with the square
// of its forward speed and holds it sideways.

#include <optional>

#include "game/sim/car/params.hpp"
#include "game/sim/collision/world.hpp"
#include "game/sim/solver/body.hpp"
#include "game/sim/solver/contact.hpp"

namespace game::sim::car::step {

// The ski contact of wheel `wheel` (its hub body, its axle in the world), or
// nothing when the ski is out of the water, too slow to lift, or over water
// with no bed under it. `speed_bound` caps its friction.
std::optional<solver::Contact> ski_on_water(const CarParams& params, std::size_t wheel,
                                            const solver::Body& hub, Vec3 axle,
                                            const collision::CollisionWorld& world, Fixed speed_bound);

}  // namespace game::sim::car::step
