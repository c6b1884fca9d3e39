#pragma once
// How a car meets water: drag on wheels and body, grip on wet ground, and the
// planing that lifts a fast car onto the surface. The numbers belong to the
// car; the water volumes themselves belong to the track (water.hpp).

#include <string>

#include "game/sim/num/fixed.hpp"

namespace game::sim {

struct WaterParams {
    Fixed wheel_drag;
    Fixed body_drag;
    Fixed wet_grip;
    Fixed planing_lift;
    Fixed planing_depth;
    Fixed planing_heave_drag;
    Fixed tyre_planing_lift;
    Fixed planing_bounce;
    Fixed wheel_side_drag;

    // Field by field, with the plain equality of numbers.
    friend bool operator==(const WaterParams&, const WaterParams&) = default;

    // WaterParams { wheel_drag: 0.000000, ... }
    std::string debug() const;
};

}  // namespace game::sim
