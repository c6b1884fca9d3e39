#pragma once
// A flat asphalt floor at y = 0, 120 m square around the origin, for tests
// that only need something to stand on.

#include <utility>
#include <vector>

#include "game/sim/collision/triangle.hpp"
#include "game/sim/collision/world.hpp"
#include "game/tests/support/numbers.hpp"
#include "game/track/surface_kind.hpp"

namespace game::tests {

inline sim::collision::CollisionWorld flat_ground() {
    const sim::Vec3 a = v(-60, 0, -60), b = v(-60, 0, 60), c = v(60, 0, 60), d = v(60, 0, -60);
    std::vector<sim::collision::Triangle> triangles{
        *sim::collision::make_triangle(a, b, c, track::SurfaceKind::Asphalt),
        *sim::collision::make_triangle(a, c, d, track::SurfaceKind::Asphalt),
    };
    return sim::collision::CollisionWorld::hierarchy(std::move(triangles));
}

}  // namespace game::tests
