#pragma once
// A raw contact of the tyre and capsule queries with one static triangle,
// before the car step turns it into solver rows.

#include <cstdint>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"
#include "game/track/surface_kind.hpp"

namespace game::sim::collision {

struct Contact {
    Vec3 point;        // on the track
    Vec3 normal;       // unit, from the track towards the tyre or capsule
    Fixed depth;       // m; positive when penetrating, down to −margin when still apart
    Vec3 face_normal;  // the triangle's stored normal
    std::uint32_t triangle = 0;
    track::SurfaceKind surface{};

    friend bool operator==(const Contact&, const Contact&) = default;
};

}  // namespace game::sim::collision
