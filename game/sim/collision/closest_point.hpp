#pragma once
// The point of a triangle nearest to a given point.

#include "game/sim/num/vec3.hpp"

namespace game::sim::collision {

struct ClosestPoint {
    Vec3 nearest;
    bool on_border = false;  // on an edge or a corner rather than inside the face
};

// By the triangle's Voronoi regions: corners, then edges, then the face.
ClosestPoint closest_point_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c);

}  // namespace game::sim::collision
