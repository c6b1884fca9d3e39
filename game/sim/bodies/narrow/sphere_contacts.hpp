#pragma once
// Pair tests in which the first shape is a sphere: against a track triangle,
// against a posed polytope and against another sphere. Each gives one point,
// or nothing when the shapes are farther apart than the margin.

#include <optional>

#include "game/sim/bodies/narrow/manifold.hpp"
#include "game/sim/bodies/narrow/placed.hpp"
#include "game/sim/bodies/polytope.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::bodies::narrow {

// A smooth edge, or a corner with no sharp edge, pushes along the face only.
std::optional<Manifold> sphere_triangle(Vec3 centre, const collision::Triangle& triangle, Fixed radius,
                                        Fixed margin);

std::optional<Manifold> sphere_polytope(Vec3 centre, const Polytope& shape, const Placed& placed,
                                        Fixed radius, Fixed margin);

std::optional<Manifold> sphere_pair(Vec3 first_centre, Fixed first_radius, Vec3 second_centre,
                                    Fixed second_radius, Fixed margin);

}  // namespace game::sim::bodies::narrow
