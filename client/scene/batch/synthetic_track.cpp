#include "client/scene/batch/synthetic_track.hpp"

#include <vector>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-impl/resource/gltf/shader.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/mesh/vertex.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace client::scene::map_batch::synthetic {

namespace ks = kelvane_impl::scene;

kelvane_material::MaterialResource look_material(const Look& look, bool extra) {
    auto material = std::make_unique<kelvane_material::Material>(
        kelvane_material::Material::from_shader(kelvane_impl::resource::gltf::gltf_shader().resource));
    material->set_property("diffuseColor", kelvane_core::color::Color{look.colour[0], look.colour[1],
                                                                      look.colour[2], look.colour[3]});
    material->set_property("metallicFactor", look.metallic);
    material->set_property("roughnessFactor", look.roughness);
    material->set_property("emissionStrength", look.emission);
    if (extra) material->set_property("sheen", 0.5f);
    return kelvane_material::MaterialResource::new_embedded(std::move(material));
}

ks::mesh::surface::SurfaceResource tiles(const Field& field, std::size_t first, std::size_t count,
                                         glm::vec3 origin) {
    std::vector<ks::mesh::vertex::StaticVertex> vertices;
    std::vector<kelvane_math::TriangleDefinition> triangles;
    vertices.reserve(count * 4);
    triangles.reserve(count * 2);
    for (std::size_t t = first; t < first + count; ++t) {
        const glm::vec3 corner(static_cast<float>(t % field.row) * field.tile, 0.0f,
                               static_cast<float>(t / field.row) * field.tile);
        const auto base = static_cast<std::uint32_t>(vertices.size());
        for (const auto& [dx, dz] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}) {
            ks::mesh::vertex::StaticVertex v;
            v.position = corner + glm::vec3(dx * field.tile, 0.0f, dz * field.tile) - origin;
            v.tex_coord = {dx, dz};
            v.normal = {0.0f, 1.0f, 0.0f};
            v.tangent = {1.0f, 0.0f, 0.0f, 1.0f};
            vertices.push_back(v);
        }
        triangles.push_back({{base, base + 2, base + 1}});
        triangles.push_back({{base, base + 3, base + 2}});
    }
    auto buffer = ks::mesh::buffer::VertexBuffer::new_from_vertices(
        std::span<const ks::mesh::vertex::StaticVertex>(vertices));
    if (!buffer) common::panic("the static vertex layout is valid");
    return ks::mesh::surface::SurfaceResource::new_embedded(std::make_unique<ks::mesh::surface::SurfaceData>(
        std::move(*buffer), ks::mesh::buffer::TriangleBuffer(std::move(triangles))));
}

ks::graph::NodeHandle build(ks::graph::Graph& graph, const Field& field) {
    std::vector<kelvane_material::MaterialResource> materials;
    for (std::size_t i = 0; i < field.looks; ++i) {
        const auto shade = static_cast<std::uint8_t>(40 + (i * 37) % 200);
        materials.push_back(look_material(Look{{shade, static_cast<std::uint8_t>(255 - shade), 90, 255},
                                               0.0f,
                                               0.5f + 0.01f * static_cast<float>(i),
                                               glm::vec3(0.0f)},
                                          i % 2 == 1));
    }
    const ks::graph::NodeHandle root =
        ks::pivot::PivotBuilder(ks::base::BaseBuilder().with_name("track")).build(graph);
    const std::size_t per = field.triangles / 2;
    for (std::size_t m = 0; m < field.meshes; ++m) {
        const std::size_t first = m * per;
        const glm::vec3 origin(static_cast<float>(first % field.row) * field.tile, 0.0f,
                               static_cast<float>(first / field.row) * field.tile);
        std::vector<ks::mesh::surface::Surface> surfaces;
        surfaces.push_back(ks::mesh::surface::SurfaceBuilder(tiles(field, first, per, origin))
                               .with_material(materials[m % materials.size()])
                               .build());
        const ks::graph::NodeHandle mesh =
            ks::mesh::MeshBuilder(
                ks::base::BaseBuilder()
                    .with_name(fmt::format("tiles_{}", m))
                    .with_local_transform(
                        ks::transform::TransformBuilder().with_local_position(origin).build()))
                .with_surfaces(std::move(surfaces))
                .build(graph);
        graph.link_nodes(mesh, root);
    }
    return root;
}

}  // namespace client::scene::map_batch::synthetic
