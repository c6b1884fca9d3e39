#pragma once
// Meshes the processor writes afresh every frame: one mesh node with one
// surface, drawn in one call with the life material, plus the frame's
// vertex lists. The frame empties `vertices`, fills both lists through
// `push_facet` (opaque triangles into `vertices`, see-through ones into
// `late_vertices`) and uploads; see-through triangles go after the opaque
// ones in the one draw call.
//
//   LiveMesh mesh = LiveMesh::make(graph, root, "life_tug", material);
//   mesh.vertices.clear();
//   push_model(mesh.vertices, model, turn, at);
//   mesh.upload(graph);

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "client/life/traffic.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/buffer.hpp"
#include "kelvane-material/material.hpp"

namespace client::life {

using NodeHandle = kelvane_impl::scene::graph::NodeHandle;
using kelvane_material::MaterialResource;

// One corner as the life layout has it: 40 bytes. Plain bytes, so that
// growing a list by many vertices is one fill.
struct LifeVertex {
    glm::vec3 position;  // in the node's frame, the world's
    glm::vec3 normal;
    std::array<std::uint8_t, 4> colour;
    glm::vec3 extra;  // texture u, texture v, surface mode
    bool operator==(const LifeVertex&) const = default;
};
static_assert(sizeof(LifeVertex) == 40, "a life vertex is 40 bytes");
static_assert(std::is_trivially_default_constructible_v<LifeVertex>);

// Position, normal, colour and extra at shader locations 0 to 3.
std::span<const kelvane_impl::scene::mesh::buffer::VertexAttributeDescriptor> life_layout();

// Surface modes by paint, as the life shader draws them.
inline constexpr float plain_mode = 0.0f, logo_mode = 1.0f, lamp_mode = 2.0f, vapour_mode = 3.0f;

// Appends one triangle: the face normal ((0, 1, 0) when it has no area), the
// colour (red in the lowest byte, then green, then blue), the alpha, and
// texture coordinates and mode from the paint.
void push_facet(LifeVertices& out, const std::array<glm::vec3, 3>& corners, std::uint32_t colour,
                std::uint8_t alpha, const traffic::Paint& paint);

// Every facet of a model as it stands at rest, turned and moved into place.
void push_model(LifeVertices& out, const traffic::Model& model, glm::quat turn, glm::vec3 at);

namespace detail {
// push_model four facets at a time or, where the processor has 256-bit
// lanes, eight: the same bits either way. Open for the tests of both.
enum class Lanes { four, eight };
bool eight_lanes_here();
void push_model_in(Lanes lanes, LifeVertices& out, const traffic::Model& model, glm::quat turn, glm::vec3 at);
}  // namespace detail

struct LiveMesh {
    LifeVertices vertices;                                    // opaque, three a triangle
    LifeVertices late_vertices;                               // see-through, drawn after
    std::vector<kelvane_math::TriangleDefinition> triangles;  // (3i, 3i+1, 3i+2); only grows
    NodeHandle node;

    // A mesh node named `name` under `root`, forward-drawn with `material`,
    // kept out of environment-probe captures; empty lists.
    static LiveMesh make(kelvane_impl::scene::graph::Graph& graph, NodeHandle root, std::string_view name,
                         const MaterialResource& material);

    // Hands the frame's triangles to the node: `late_vertices` moves to the
    // end of `vertices`. With nothing to draw the node is hidden and keeps
    // its last geometry.
    void upload(kelvane_impl::scene::graph::Graph& graph);
};

// A live mesh per traffic kind, by its kind name.
struct TrafficMesh {
    std::string kind;
    LiveMesh mesh;
};

// The index of the live mesh for `kind`, made on first use as "life_" + kind.
std::size_t traffic_mesh(std::vector<TrafficMesh>& meshes, kelvane_impl::scene::graph::Graph& graph,
                         NodeHandle root, std::string_view kind, const MaterialResource& material);

// Fills an empty slot with the life material, the logo picture bound to
// it; a filled slot stays as it is.
void life_mesh_material(std::optional<MaterialResource>& slot);

}  // namespace client::life
