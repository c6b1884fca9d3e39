#pragma once
// The box the car can reach in one tick: every point of its hulls and wheels
// now, grown by how far it can move in a tick.

#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::bodies {

struct CarReach {
    Vec3 min;
    Vec3 max;

    static CarReach of(const car::CarParams& params, const car::CarState& car);

    // The box grown by `by` on every side.
    CarReach grown(Fixed by) const;
    // Whether the closed box meets the closed box [lo, hi].
    bool meets(Vec3 lo, Vec3 hi) const;
};

}  // namespace game::sim::bodies
