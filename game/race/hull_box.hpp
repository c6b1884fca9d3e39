#pragma once
// The world box around every corner of the car's hulls, grown by a margin:
// where the race rules look for track triangles the car's body could touch.

#include "game/sim/car/params.hpp"
#include "game/sim/car/state.hpp"
#include "game/sim/collision/box.hpp"
#include "game/sim/num/fixed.hpp"

namespace game::race {

sim::collision::Box hull_box(const sim::car::CarParams& params, const sim::car::CarState& car,
                             sim::Fixed margin);

}  // namespace game::race
