#pragma once
// Ballistics of a turret's shots: where a car on a steady arc will be, and
// the flattest throw under gravity that reaches a point.

#include <optional>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::features {

inline constexpr Fixed gravity{9.81};  // m/s², straight down

// The point reached from `start` in `time` seconds by a mover whose
// horizontal velocity turns at `rate` rad/s about the vertical while its
// vertical velocity stays as it is.
Vec3 along_arc(Vec3 start, Vec3 velocity, Fixed rate, Fixed time);

// A throw: its unit direction, its flight time (s) and its launch speed (m/s).
struct Lob {
    Vec3 direction;
    Fixed time;
    Fixed speed;

    // The flatter throw from `from` to `to` at `factor` times the least
    // launch speed that reaches it; none when the target is less than 1 m
    // away horizontally, when that speed exceeds `top_speed`, or when it
    // falls short after all.
    static std::optional<Lob> least(Vec3 from, Vec3 to, Fixed top_speed, Fixed factor);
};

}  // namespace game::sim::features
