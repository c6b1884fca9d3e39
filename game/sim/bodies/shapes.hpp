#pragma once
// The convex solid of each body shape, in the body's own frame. A cylinder is
// a prism round the y axis, a sphere an icosahedron on its surface (contacts
// use the true sphere), a bat two end circles extruded along y.

#include <cstdint>

#include "game/sim/bodies/polytope.hpp"
#include "game/sim/fixed.hpp"

namespace game::sim::bodies {

// Half extents a, b, c along x, y, z.
Polytope box_polytope(Fixed a, Fixed b, Fixed c);
// Radius r, half length h along y, n sides.
Polytope cylinder_polytope(Fixed r, Fixed h, std::uint32_t n);
// Radius r; the polytope's radius is r exactly.
Polytope sphere_polytope(Fixed r);
// End radii r1 and r2, end centres d apart along z, half height h along y,
// n sides per end; corners relative to the outline's centroid.
Polytope bat_polytope(Fixed r1, Fixed r2, Fixed d, Fixed h, std::uint32_t n);

}  // namespace game::sim::bodies
