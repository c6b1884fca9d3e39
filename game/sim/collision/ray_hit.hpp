#pragma once
// The nearest hit of a ray cast.

#include <cstdint>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/surface_kind.hpp"

namespace game::sim::collision {

struct RayHit {
    Fixed distance;  // the ray parameter, in multiples of the direction vector
    Vec3 point;      // direction × distance + origin
    Vec3 normal;     // the triangle's stored normal, not turned towards the ray
    std::uint32_t triangle = 0;
    track::SurfaceKind surface{};

    friend bool operator==(const RayHit&, const RayHit&) = default;
};

}  // namespace game::sim::collision
