#pragma once
// Moving ground: conveyor belts that carry what touches them, and bumpers
// that kick it away. The zones belong to the track; their speeds and
// strengths belong to the car (surface_motion_params.hpp).

#include <cstdint>
#include <span>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/obb.hpp"

namespace game::sim {

struct SurfaceZone {
    enum class Kind : std::uint8_t { Conveyor = 0, Bumper = 1 };
    Kind kind = Kind::Conveyor;
    std::uint8_t speed_index = 0;  // which belt speed applies: 0 normal, 1 slow
    Vec3 direction;                // unit, the way the belt runs
    track::Obb box;

    friend bool operator==(const SurfaceZone&, const SurfaceZone&) = default;
};

namespace surface_motion {

// The belt velocity at a contact point with the given contact normal: the
// sum over the conveyor zones that hold the point of their belt direction
// laid into the contact plane, at the zone's speed from `speeds` (indexed by
// speed index). Zero away from belts, and where a belt runs into the contact
// rather than along it.
Vec3 surface_velocity(std::span<const SurfaceZone> zones, std::span<const Fixed> speeds, Vec3 point,
                      Vec3 normal);

}  // namespace surface_motion
}  // namespace game::sim
