#pragma once
// Small track graphs built in code for the batching tests: triangles and
// quads with their own looks, mesh and pivot nodes under a track root.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "client/scene/batch/look.hpp"
#include "client/scene/batch/synthetic_track.hpp"
#include "common/panic.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::scene::map_batch::testing {

namespace ks = kelvane_impl::scene;
using kelvane_math::TriangleDefinition;
using ks::graph::NodeHandle;
using ks::mesh::vertex::StaticVertex;

inline Look look(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255, float roughness = 0.5f,
                 glm::vec3 emission = glm::vec3(0.0f)) {
    return Look{{r, g, b, a}, 0.0f, roughness, emission};
}

struct Shape {
    std::vector<StaticVertex> vertices;
    std::vector<TriangleDefinition> triangles;

    std::uint32_t corner(glm::vec3 p, glm::vec3 normal = {0, 1, 0}, glm::vec2 third = {}) {
        StaticVertex v;
        v.position = p;
        v.normal = normal;
        v.tangent = {1, 0, 0, 1};
        v.third_tex_coord = third;
        vertices.push_back(v);
        return static_cast<std::uint32_t>(vertices.size() - 1);
    }
    Shape& triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        const std::uint32_t i = corner(a), j = corner(b), k = corner(c);
        triangles.push_back({{i, j, k}});
        return *this;
    }
    // A square of side s in x and z from `at`, facing up.
    Shape& square(glm::vec3 at, float s = 1.0f) {
        const std::uint32_t a = corner(at), b = corner(at + glm::vec3(s, 0, 0)),
                            c = corner(at + glm::vec3(s, 0, s)), d = corner(at + glm::vec3(0, 0, s));
        triangles.push_back({{a, c, b}});
        triangles.push_back({{a, d, c}});
        return *this;
    }
    ks::mesh::surface::SurfaceResource resource() const {
        auto buffer =
            ks::mesh::buffer::VertexBuffer::new_from_vertices(std::span<const StaticVertex>(vertices));
        if (!buffer) common::panic("the static vertex layout is valid");
        return ks::mesh::surface::SurfaceResource::new_embedded(
            std::make_unique<ks::mesh::surface::SurfaceData>(std::move(*buffer),
                                                             ks::mesh::buffer::TriangleBuffer(triangles)));
    }
};

inline ks::mesh::surface::Surface surface(const Shape& shape,
                                          const kelvane_material::MaterialResource& material) {
    return ks::mesh::surface::SurfaceBuilder(shape.resource()).with_material(material).build();
}

inline ks::mesh::surface::Surface look_surface(const Look& l, bool extra = false) {
    return surface(Shape().square({0, 0, 0}), synthetic::look_material(l, extra));
}

struct Place {
    glm::vec3 at{0.0f};
    glm::vec3 scale{1.0f};
    bool shadows = true;
    bool visible = true;
};

inline NodeHandle add_mesh(ks::graph::Graph& graph, NodeHandle parent, std::string_view name,
                           std::vector<ks::mesh::surface::Surface> surfaces, Place place = {}) {
    const NodeHandle made = ks::mesh::MeshBuilder(ks::base::BaseBuilder()
                                                      .with_name(name)
                                                      .with_cast_shadows(place.shadows)
                                                      .with_visibility(place.visible)
                                                      .with_local_transform(ks::transform::TransformBuilder()
                                                                                .with_local_position(place.at)
                                                                                .with_local_scale(place.scale)
                                                                                .build()))
                                .with_surfaces(std::move(surfaces))
                                .build(graph);
    graph.link_nodes(made, parent);
    return made;
}

inline NodeHandle add_pivot(ks::graph::Graph& graph, NodeHandle parent, std::string_view name,
                            bool visible = true) {
    const NodeHandle made =
        ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name(name).with_visibility(visible))
            .build(graph);
    graph.link_nodes(made, parent);
    return made;
}

// The child of that name, or none.
inline const ks::mesh::Mesh* child_mesh(const ks::graph::Graph& graph, NodeHandle parent,
                                        std::string_view name) {
    for (const NodeHandle child : graph[parent].base().children)
        if (graph[child].base().name().text() == name) return graph[child].cast<ks::mesh::Mesh>();
    return nullptr;
}

inline std::vector<std::string> child_names(const ks::graph::Graph& graph, NodeHandle parent) {
    std::vector<std::string> out;
    for (const NodeHandle child : graph[parent].base().children)
        out.emplace_back(graph[child].base().name().text());
    return out;
}

// A texture of one white texel.
inline kelvane_texture::texture_resource::TextureResource one_texel() {
    auto made = kelvane_texture::texture_resource::from_bytes(
        kelvane_core::uuid::Uuid::new_v4(), kelvane_texture::texture_kind::Rectangle{1, 1},
        kelvane_texture::TexturePixelKind::RGBA8, {255, 255, 255, 255});
    if (!made) common::panic("one texel is a texture");
    return *made;
}

}  // namespace client::scene::map_batch::testing
