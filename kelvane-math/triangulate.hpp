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

// The most corners the ear search cuts. Its candidates can fail one after
// another around a wavy outline, so its time grows with the square of the
// corners; a larger polygon is cut as a fan from its first corner, which is
// exact for convex ones only. Callers that can tell someone say so.
inline constexpr std::size_t max_ear_corners = 4096;

// Empties `out`, then appends the polygon's triangles as positions into
// `points`. A polygon that cannot be cut (fewer than three points, all on one
// line, an outline that folds over itself) leaves `out` empty. Past
// `max_ear_corners`, the fan (0, i, i + 1).
void triangulate(std::span<const glm::vec3> points, std::vector<TriangleIndices>& out);

}  // namespace kelvane_math
