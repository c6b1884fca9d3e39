#pragma once
// The convex solid of each body shape, in the body's own frame. A cylinder is
// a prism round the y axis, a sphere an icosahedron on its surface (contacts
// use the true sphere), a bat two end circles extruded along y.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/error.hpp"
#include "game/sim/bodies/polytope.hpp"
#include "game/sim/num/fixed.hpp"

namespace game::sim::bodies {

// What a shape's polytope is made from: its corners, its face normals and,
// for a sphere, the radius the polytope takes instead of its farthest corner.
struct ShapePlanes {
    std::vector<Vec3> verts;
    std::vector<Vec3> normals;
    std::optional<Fixed> radius;
};

ShapePlanes box_planes(Fixed a, Fixed b, Fixed c);
ShapePlanes cylinder_planes(Fixed r, Fixed h, std::uint32_t n);
ShapePlanes sphere_planes(Fixed r);
ShapePlanes bat_planes(Fixed r1, Fixed r2, Fixed d, Fixed h, std::uint32_t n);

// The polytope of planes whose sizes a map gave: a face its corners fail to
// span (the corners of a huge shape drift off their planes) is refused.
common::Result<Polytope> shape_polytope(ShapePlanes planes);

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
