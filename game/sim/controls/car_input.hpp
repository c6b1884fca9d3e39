#pragma once
// One tick's controls as the car step and the race step consume them,
// decoded from the tick's wire input so that a re-driven run sees exactly
// what the live run saw.

#include "game/sim/num/fixed.hpp"

namespace game::sim {

struct CarInput {
    Fixed steer;      // −1 (one lock) .. 1 (the other)
    Fixed throttle;   // 0..1
    Fixed brake;      // 0..1
    Fixed clutch;     // 0..1, 1 = pedal fully down (clutch open)
    Fixed handbrake;  // 0..1
    bool shift_up = false;
    bool shift_down = false;
    bool respawn = false;
    bool restart = false;
    bool to_start = false;  // back to the start while the race clock runs on

    bool operator==(const CarInput&) const = default;
};

}  // namespace game::sim
