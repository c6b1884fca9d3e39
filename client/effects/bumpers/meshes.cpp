#include "client/effects/bumpers/meshes.hpp"

#include <cmath>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "common/panic.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-material/builtin.hpp"

namespace client::effects::bumpers {

namespace ks = kelvane_impl::scene;
namespace buffer = kelvane_impl::scene::mesh::buffer;
using kelvane_impl::scene::mesh::surface::SurfaceResource;

namespace {

constexpr float turn = 6.2831855f;

StaticVertex vertex(glm::vec3 position, glm::vec2 uv, glm::vec3 normal) {
    StaticVertex v;
    v.position = position;
    v.tex_coord = uv;
    v.normal = normal;
    return v;
}

}  // namespace

float column_angle(std::uint32_t k) {
    return static_cast<float>(k) * 0.015625f * turn;
}

SurfaceData surface_data(std::vector<StaticVertex> vertices, std::vector<TriangleDefinition> triangles) {
    auto made = buffer::VertexBuffer::new_from_vertices(std::span<const StaticVertex>(vertices));
    if (!made) common::panic("a bumper vertex is a static vertex");
    SurfaceData data(std::move(*made), buffer::TriangleBuffer(std::move(triangles)));
    if (!data.calculate_tangents()) common::panic("a bumper's faces have normals and texture coordinates");
    return data;
}

void facing(std::vector<TriangleDefinition>& triangles, const std::vector<StaticVertex>& vertices,
            std::size_t vertex_count, std::uint32_t a, std::uint32_t b, std::uint32_t c, glm::vec3 d) {
    if (a >= vertex_count || b >= vertex_count || c >= vertex_count || vertex_count > vertices.size())
        common::panic(
            fmt::format("a bumper triangle ({}, {}, {}) names vertices below {}", a, b, c, vertex_count));
    const glm::vec3 pa = vertices[a].position, pb = vertices[b].position, pc = vertices[c].position;
    const glm::vec3 n = glm::cross(pb - pa, pc - pa);
    if (glm::dot(n, d) >= 0.0f)
        triangles.push_back({{a, b, c}});
    else
        triangles.push_back({{a, c, b}});
}

SurfaceData band(bool taper, float r, float y0, float y1) {
    const float r_top = taper ? 0.985f * r : r;
    std::vector<StaticVertex> vertices;
    vertices.reserve(2 * (segments + 1));
    for (std::uint32_t k = 0; k <= segments; ++k) {
        const float theta = column_angle(k);
        const float s = std::sin(theta), c = std::cos(theta);
        const glm::vec3 normal(-s, 0.0f, -c);
        vertices.push_back(vertex({-r * s, y0, -r * c}, {theta * r, 0.0f}, normal));
        vertices.push_back(vertex({-r_top * s, y1, -r_top * c}, {theta * r, y1 - y0}, normal));
    }
    std::vector<TriangleDefinition> triangles;
    triangles.reserve(2 * segments);
    for (std::uint32_t s = 0; s < segments; ++s) {
        const float phi = (static_cast<float>(s) + 0.5f) * 0.015625f * turn;
        const glm::vec3 d(-std::sin(phi), 0.0f, -std::cos(phi));
        facing(triangles, vertices, vertices.size(), 2 * s, 2 * s + 2, 2 * s + 1, d);
        facing(triangles, vertices, vertices.size(), 2 * s + 2, 2 * s + 3, 2 * s + 1, d);
    }
    return surface_data(std::move(vertices), std::move(triangles));
}

SurfaceData disc(float r, float y) {
    const glm::vec3 down(-0.0f, -1.0f, -0.0f);
    std::vector<StaticVertex> vertices;
    vertices.reserve(segments + 2);
    vertices.push_back(vertex({0.0f, y, 0.0f}, {0.5f, 0.5f}, down));
    for (std::uint32_t k = 0; k <= segments; ++k) {
        const float theta = column_angle(k);
        const float s = std::sin(theta), c = std::cos(theta);
        vertices.push_back(vertex({-r * s, y, -r * c}, {0.5f - 0.5f * s, 0.5f - 0.5f * c}, down));
    }
    std::vector<TriangleDefinition> triangles;
    triangles.reserve(segments);
    for (std::uint32_t j = 2; j <= segments + 1; ++j)
        facing(triangles, vertices, vertices.size(), 0, j - 1, j, down);
    return surface_data(std::move(vertices), std::move(triangles));
}

SurfaceData dome(float R, float y0, float H) {
    constexpr std::uint32_t rings = 7, row = segments + 1;
    std::vector<StaticVertex> vertices;
    vertices.reserve(rings * row);
    for (std::uint32_t i = 0; i < rings; ++i) {
        const float phi = (static_cast<float>(i) / 6.0f) * 1.5707964f;
        const float cp = std::cos(phi), sp = std::sin(phi);
        const float rho = R * cp;
        const float y = y0 + H * sp;
        for (std::uint32_t k = 0; k <= segments; ++k) {
            const float theta = column_angle(k);
            const float s = std::sin(theta), c = std::cos(theta);
            const glm::vec3 normal = glm::normalize(glm::vec3(-(cp / R) * s, sp / H, -(cp / R) * c));
            vertices.push_back(vertex({-rho * s, y, -rho * c},
                                      {static_cast<float>(k) / 64.0f, static_cast<float>(i) / 6.0f}, normal));
        }
    }
    std::vector<TriangleDefinition> triangles;
    triangles.reserve(704);
    for (std::uint32_t i = 0; i + 1 < rings; ++i) {
        for (std::uint32_t k = 0; k < segments; ++k) {
            const std::uint32_t v = row * i + k;
            const glm::vec3 d = vertices[v].normal + vertices[v + row + 1].normal;
            facing(triangles, vertices, vertices.size(), v, v + 1, v + row, d);
            if (i < 5) facing(triangles, vertices, vertices.size(), v + 1, v + row + 1, v + row, d);
        }
    }
    return surface_data(std::move(vertices), std::move(triangles));
}

SurfaceData rail_surface(const std::vector<scene::map_batch::CutTriangle>& triangles, const RailFrame& frame,
                         bool with_uv) {
    std::vector<StaticVertex> vertices;
    std::vector<TriangleDefinition> faces;
    vertices.reserve(3 * triangles.size());
    faces.reserve(triangles.size());
    for (const scene::map_batch::CutTriangle& t : triangles) {
        const auto first = static_cast<std::uint32_t>(vertices.size());
        for (const glm::vec3& p : {t.a, t.b, t.c}) {
            const glm::vec2 uv = with_uv ? glm::vec2(glm::dot(frame.along, p) - frame.along_min,
                                                     glm::dot(frame.up_row, p) - frame.up_min)
                                         : glm::vec2(0.0f);
            vertices.push_back(vertex(p - frame.origin, uv, t.normal));
        }
        faces.push_back({{first, first + 1, first + 2}});
    }
    return surface_data(std::move(vertices), std::move(faces));
}

kelvane_texture::texture_resource::TextureResource flat_texture(std::uint8_t v) {
    auto made = kelvane_texture::texture_resource::from_bytes(
        kelvane_core::uuid::Uuid::new_v4(), kelvane_texture::texture_kind::Rectangle{1, 1},
        kelvane_texture::TexturePixelKind::RGBA8, {v, v, v, 255});
    if (!made) common::panic("a one pixel texture is four bytes");
    return std::move(*made);
}

kelvane_material::MaterialResource plain_material(
    kelvane_core::color::Color colour, const kelvane_texture::texture_resource::TextureResource& roughness) {
    auto material = std::make_unique<kelvane_material::Material>(
        kelvane_material::Material::from_shader(kelvane_material::shader::standard().resource));
    material->set_property("diffuseColor", colour);
    material->bind("roughnessTexture", kelvane_material::MaterialResourceBinding(roughness));
    return kelvane_material::MaterialResource::new_embedded(std::move(material));
}

kelvane_impl::scene::mesh::surface::Surface make_surface(SurfaceData data,
                                                         const kelvane_material::MaterialResource& material) {
    auto resource = SurfaceResource::new_embedded(std::make_unique<SurfaceData>(std::move(data)));
    return ks::mesh::surface::SurfaceBuilder(std::move(resource)).with_material(material).build();
}

NodeHandle add_mesh(kelvane_impl::scene::graph::Graph& graph, NodeHandle parent, std::string_view name,
                    std::vector<kelvane_impl::scene::mesh::surface::Surface> surfaces, bool forward) {
    const NodeHandle handle =
        ks::mesh::MeshBuilder(ks::base::BaseBuilder().with_name(std::string(name)))
            .with_surfaces(std::move(surfaces))
            .with_render_path(forward ? ks::mesh::RenderPath::Forward : ks::mesh::RenderPath::Deferred)
            .build(graph);
    graph.link_nodes(handle, parent);
    return handle;
}

}  // namespace client::effects::bumpers
