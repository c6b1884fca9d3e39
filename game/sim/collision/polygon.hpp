#pragma once
// Convex planar polygons, the pieces that clipping cuts triangles into
// while a world is cleaned.

#include <vector>

#include "game/sim/collision/triangle.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::collision {

using Polygon = std::vector<Vec3>;

struct AreaAndWidth {
    Fixed area;
    Fixed width;  // twice the area over the longest edge: how thin a sliver is
};

AreaAndWidth area_and_width(const Polygon& polygon);

// Nonzero area, a nonzero longest edge and at least three corners.
bool is_solid(const Polygon& polygon);

// The part of the polygon where distance(v) ≥ 0, winding kept. A crossing is
// placed where the distance changes sign along an edge.
template <class Distance>
Polygon clipped(const Polygon& polygon, Distance&& distance) {
    Polygon out;
    const std::size_t k = polygon.size();
    if (k == 0) return out;
    out.reserve(k + 1);
    for (std::size_t i = 0; i < k; ++i) {
        const Vec3 u = polygon[i];
        const Vec3 next = polygon[(i + 1) % k];
        const Fixed du = distance(u);
        const Fixed dn = distance(next);
        const Fixed zero(0.0);
        if (du >= zero) out.push_back(u);
        if ((du < zero) != (dn < zero)) {
            const Fixed t = du / (du - dn);
            out.push_back((next - u) * t + u);
        }
    }
    return out;
}

// Fans every polygon of three or more corners into triangles (u0, uj, uj+1)
// of the given surface; degenerate ones are left out silently.
std::vector<Triangle> fanned(const std::vector<Polygon>& polygons, SurfaceKind surface);

}  // namespace game::sim::collision
