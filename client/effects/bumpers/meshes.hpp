#pragma once
// The pieces bumpers are drawn from, built in the local space of the node
// that holds them with y up: an open cylinder band, a disc facing down, a
// quarter-ellipse dome, and a surface of triangles cut from the map. Round
// pieces have 64 segments; a point of radius r at column k lies at
// (−r sin θ, y, −r cos θ), θ = k/64 of a turn. Bands and rail faces carry
// texture coordinates in metres (along, up), which the bumper shader lays
// its LEDs by. Also the plain looks that colour them and the two builders
// that turn surface data into a mesh node. Main thread, while a track's
// scene is built; a failure here is a broken invariant.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "client/scene/batch/post_cut.hpp"
#include "kelvane-core/color/color.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-impl/scene/mesh/surface/surface.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::effects::bumpers {

using kelvane_impl::scene::graph::NodeHandle;
using kelvane_impl::scene::mesh::surface::SurfaceData;
using kelvane_impl::scene::mesh::vertex::StaticVertex;
using kelvane_math::TriangleDefinition;

inline constexpr std::uint32_t segments = 64;

// The angle of column k of a round piece.
float column_angle(std::uint32_t k);

// Surface data of the vertices and triangles, tangents computed.
SurfaceData surface_data(std::vector<StaticVertex> vertices, std::vector<TriangleDefinition> triangles);

// Appends (a, b, c), or (a, c, b) when that triangle's normal points
// against d.
void facing(std::vector<TriangleDefinition>& triangles, const std::vector<StaticVertex>& vertices,
            std::size_t vertex_count, std::uint32_t a, std::uint32_t b, std::uint32_t c, glm::vec3 d);

// The open cylinder wall of radius r from y0 to y1; tapered, its top ring
// lies on 0.985 r. 130 vertices, 128 triangles facing out.
SurfaceData band(bool taper, float r, float y0, float y1);
// A disc of radius r at height y facing down: 66 vertices, 64 triangles.
SurfaceData disc(float r, float y);
// A quarter-ellipse dome of foot radius R at height y0, H high: 455
// vertices, 704 triangles.
SurfaceData dome(float R, float y0, float H);

// Where a rail's cut triangles are measured from.
struct RailFrame {
    glm::vec3 along{1.0f, 0.0f, 0.0f};
    glm::vec3 up_row{0.0f, 1.0f, 0.0f};
    float along_min = 0.0f;
    float up_min = 0.0f;
    glm::vec3 origin{0.0f};  // the rail pivot's position
};
// Three vertices a triangle, relative to the frame's origin, with the
// triangle's normal; texture coordinates in metres along and up the rail
// when `with_uv`, else (0, 0).
SurfaceData rail_surface(const std::vector<scene::map_batch::CutTriangle>& triangles, const RailFrame& frame,
                         bool with_uv);

// The colour of a cut band's bytes.
inline kelvane_core::color::Color rgba(const std::array<std::uint8_t, 4>& c) {
    return {c[0], c[1], c[2], c[3]};
}

// A 1 × 1 texture of (v, v, v, 255).
kelvane_texture::texture_resource::TextureResource flat_texture(std::uint8_t v);
// A standard-shader material of that colour and roughness texture.
kelvane_material::MaterialResource plain_material(
    kelvane_core::color::Color colour, const kelvane_texture::texture_resource::TextureResource& roughness);

kelvane_impl::scene::mesh::surface::Surface make_surface(SurfaceData data,
                                                         const kelvane_material::MaterialResource& material);
// A mesh node named `name` under `parent`, on the forward path when
// `forward`, else the deferred one.
NodeHandle add_mesh(kelvane_impl::scene::graph::Graph& graph, NodeHandle parent, std::string_view name,
                    std::vector<kelvane_impl::scene::mesh::surface::Surface> surfaces, bool forward);

}  // namespace client::effects::bumpers
