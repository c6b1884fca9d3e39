#pragma once
// The flat outline of a bat: two end circles of n sides, the first about the
// origin and the second a distance d further along z, wrapped in their convex
// hull. The body assembly takes its area and second moments for the bat's
// inertia; the client's piece effects draw from it too.

#include <cstdint>
#include <utility>
#include <vector>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::bodies {

struct BatOutline {
    std::vector<Vec3> points;         // counter-clockwise in (x, z), y = 0, centroid at the origin
    Vec3 origin;                      // where the first end circle's centre now lies
    Fixed area;                       // m²
    std::pair<Fixed, Fixed> moments;  // ∫x² dA and ∫z² dA about the centroid
};

// n sides per end circle, radii r1 and r2, centres d apart. An outline with
// no area (n = 0) stops the program: descriptions never allow it.
BatOutline bat_outline(std::uint32_t n, Fixed r1, Fixed r2, Fixed d);

}  // namespace game::sim::bodies
