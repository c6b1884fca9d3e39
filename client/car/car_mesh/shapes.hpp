#pragma once
// The face builders every car-building path shares: a quad and a triangle
// that choose their own winding, a flat quad with projected texture
// coordinates, boxes, the coil spring, a digit segment, the drive-shaft boot,
// and the rotation that stands a unit cylinder between two points.
//
// Every builder appends static vertices (position, texture coordinates and
// normal; everything else zero) to a de-duplicating mesh builder, three
// inserts per triangle, and keeps no state.

#include <array>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "kelvane-impl/scene/mesh/vertex.hpp"
#include "kelvane-impl/utils/raw_mesh_builder.hpp"

namespace client::car::car_mesh {

using StaticVertex = kelvane_impl::scene::mesh::vertex::StaticVertex;
using MeshBuilder = kelvane_impl::utils::RawMeshBuilder<StaticVertex>;

struct FaceCorner {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};  // outward, not necessarily unit length
    glm::vec2 uv{0.0f};
};

// Two triangles wound so that they face the way the corners' normals point.
void quad(MeshBuilder& builder, const std::array<FaceCorner, 4>& corners);
// One triangle wound the same way.
void triangle_facing(MeshBuilder& builder, const std::array<FaceCorner, 3>& corners);
// Two triangles (p0, p1, p2), (p0, p2, p3) of one normal, texture coordinates
// projected on the plane the normal most nearly faces.
void flat_quad(MeshBuilder& builder, glm::vec3 normal, const std::array<glm::vec3, 4>& corners);
// The projection `flat_quad` uses for a point and a normal.
glm::vec2 projected_uv(glm::vec3 normal, glm::vec3 position);

void box_faces(MeshBuilder& builder, glm::vec3 min, glm::vec3 max);
// The same box with its face toward the tail (normal -z) in `back`.
void box_faces_parted(MeshBuilder& builder, MeshBuilder& back, glm::vec3 min, glm::vec3 max);

// A coil of six turns standing on the origin along +y, `length` between the
// outer faces of its end coils.
void spring_faces(MeshBuilder& builder, float length);
// One bar of a seven-segment digit around `centre`, along x or along y.
void segment_faces(MeshBuilder& builder, glm::vec3 centre, bool vertical, float length);
// The rubber bellows of a drive shaft, 0.1 m along +y.
void boot_faces(MeshBuilder& builder);

// One face of a ski: the normal of the plane through the first three
// corners, turned to agree with the outward `hint`, on all four corners.
void ski_face(MeshBuilder& builder, const std::array<glm::vec3, 4>& corners, glm::vec3 hint);

// The rotation taking +y onto the direction from `from` to `to`, and the
// distance (at least 0.1 mm): what `place_cylinder` and `place_stretched` set.
struct Placement {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    float length = 0.0f;
};
Placement placement_between(glm::vec3 from, glm::vec3 to);

}  // namespace client::car::car_mesh
