#pragma once
// Normals and tangents for surfaces the map gave none: the batched track
// surfaces and the skinned loose bodies light by them, and a missing one
// drew such a surface black (or banded grey) instead of in its look.

#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kelvane-impl/scene/mesh/surface/data.hpp"

namespace client::scene::map_batch {

// Each vertex's normal from the faces round it, each face weighing as its
// area; a vertex of no face (or of faces of no area) faces up. The surface
// has positions.
std::vector<glm::vec3> face_normals(const kelvane_impl::scene::mesh::surface::SurfaceData& data);

// A unit tangent across the normal, handedness +1, for a vertex its surface
// gave none (a mesh without texture coordinates keeps zero tangents). The
// shaders build a tangent frame at every vertex, and a zero tangent makes
// that frame not-a-number, which on Mesa spoils the whole fragment: every
// surface of test_loop came out in the colour of the first look.
glm::vec4 tangent_across(glm::vec3 normal);

}  // namespace client::scene::map_batch
