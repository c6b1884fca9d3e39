#pragma once
// How a car meets moving ground: the two belt speeds of conveyor zones, the
// grip and pull of a belt, and the kick and bounce of a bumper. The numbers
// belong to the car; the zones belong to the track (surface_motion.hpp).

#include <array>
#include <string>

#include "game/sim/num/fixed.hpp"

namespace game::sim {

struct SurfaceMotionParams {
    Fixed conveyor_speed;       // m/s, a zone of speed index 0
    Fixed conveyor_slow_speed;  // m/s, a zone of speed index 1
    Fixed conveyor_grip;
    Fixed conveyor_pull;
    Fixed bumper_kick;
    Fixed bumper_restitution;

    // Field by field, with the plain equality of numbers.
    friend bool operator==(const SurfaceMotionParams&, const SurfaceMotionParams&) = default;

    // The belt speeds, indexed by a zone's speed index.
    std::array<Fixed, 2> belt_speeds() const { return {conveyor_speed, conveyor_slow_speed}; }

    // SurfaceMotionParams { conveyor_speed: 0.000000, ... }
    std::string debug() const;
};

}  // namespace game::sim
