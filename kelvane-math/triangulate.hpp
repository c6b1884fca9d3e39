#pragma once
// Cuts one planar polygon, given as its outline in order, into triangles
// that keep the outline's winding.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

namespace kelvane_math {

using TriangleIndices = std::array<std::size_t, 3>;

// Empties `out`, then appends the polygon's triangles as positions into
// `points`. A polygon that cannot be cut (fewer than three points, all on one
// line, an outline that folds over itself) leaves `out` empty.
void triangulate(std::span<const glm::vec3> points, std::vector<TriangleIndices>& out);

}  // namespace kelvane_math
