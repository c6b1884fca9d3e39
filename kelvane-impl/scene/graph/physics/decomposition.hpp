#pragma once
// Approximate convex decomposition: a triangle mesh split into convex parts
// that together cover it, so a concave mesh can collide (and carry mass) as
// convex pieces. HACD does the splitting; its header stays in the .cpp.
//
// Outside meshes can be large, and the decomposition's cost grows much faster
// than their size: above `max_decomposed_triangles` the mesh becomes one part,
// the hull of all its points. A mesh with a vertex that is not finite, or an
// index past its vertices, gives nothing; so does one without a triangle.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <glm/vec3.hpp>

#include "kelvane-impl/scene/graph/physics/native_sets.hpp"

namespace kelvane_impl::scene::graph::physics {

inline constexpr std::size_t max_decomposed_triangles = 2048;

std::optional<ConvexHullsShape> convex_decomposition(std::span<const glm::vec3> vertices,
                                                     std::span<const std::uint32_t> indices);

}  // namespace kelvane_impl::scene::graph::physics
