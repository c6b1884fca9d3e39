#include "client/car/car_mesh/skin.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-impl/scene/base/base.hpp"
#include "kelvane-impl/scene/pivot/pivot.hpp"

namespace client::car::car_mesh {

namespace ks = kelvane_impl::scene;
using ks::mesh::buffer::VertexAttributeUsage;

Bones::Added Bones::add(ks::graph::Graph& graph, NodeHandle parent, std::string_view name,
                        ks::transform::Transform transform) {
    if (handles.size() >= most_bones) common::panic("a car's skinned surfaces take 255 parts");
    const NodeHandle handle =
        ks::pivot::PivotBuilder(
            ks::base::BaseBuilder().with_name(name).with_local_transform(std::move(transform)))
            .build(graph);
    graph.link_nodes(handle, parent);
    const auto number = static_cast<std::uint8_t>(handles.size());
    handles.push_back(handle);
    return {handle, number};
}

std::uint8_t part_tag(float value) {
    if (!(value > 0.0f)) return 0;
    return static_cast<std::uint8_t>(std::min(std::round(value), 255.0f));
}

void Skin::add(const ks::mesh::surface::SurfaceResource& surface, std::uint8_t bone) {
    const std::size_t base = vertices.size();
    const auto data = surface.data_ref();
    const auto& buffer = data->vertex_buffer;
    const bool tagged = buffer.has_attribute(VertexAttributeUsage::TexCoord2);
    vertices.reserve(base + buffer.vertex_count());
    for (const auto view : buffer.iter()) {
        AnimatedVertex vertex;
        auto position = view.read_vec3(VertexAttributeUsage::Position);
        if (!position)
            common::panic(fmt::format("a car part has no Position: {}", position.error().to_string()));
        auto normal = view.read_vec3(VertexAttributeUsage::Normal);
        if (!normal) common::panic(fmt::format("a car part has no Normal: {}", normal.error().to_string()));
        auto uv = view.read_vec2(VertexAttributeUsage::TexCoord0);
        if (!uv) common::panic("a car part has texture coordinates");
        auto tangent = view.read_vec4(VertexAttributeUsage::Tangent);
        if (!tangent) common::panic("a car part has tangents");
        std::uint8_t tag = 0;
        if (tagged) {
            auto third = view.read_vec2(VertexAttributeUsage::TexCoord2);
            if (third) tag = part_tag(third->y);
        }
        vertex.position = *position;
        vertex.normal = *normal;
        vertex.tex_coord = *uv;
        vertex.tangent = *tangent;
        vertex.bone_weights = {1.0f, 0.0f, 0.0f, 0.0f};
        vertex.bone_indices = {bone, tag, 0, 0};
        vertices.push_back(vertex);
    }
    if (vertices.size() > std::numeric_limits<std::uint32_t>::max())
        common::panic("a car's skinned surface holds fewer than 2^32 vertices");
    const auto offset = static_cast<std::uint32_t>(base);
    for (const auto& triangle : data->geometry_buffer.triangles())
        triangles.push_back({triangle[0] + offset, triangle[1] + offset, triangle[2] + offset});
}

void Skin::tag_from(std::size_t first, std::uint8_t tag) {
    for (std::size_t i = first; i < vertices.size(); ++i) vertices[i].bone_indices[1] = tag;
}

ks::mesh::surface::Surface Skin::build(kelvane_material::MaterialResource material, const Bones& bones) && {
    auto buffer = ks::mesh::buffer::VertexBuffer::new_from_vertices<AnimatedVertex>(vertices);
    if (!buffer) common::panic("the animated vertex layout is valid");
    std::vector<kelvane_math::TriangleDefinition> list;
    list.reserve(triangles.size());
    for (const auto& t : triangles) list.push_back(kelvane_math::TriangleDefinition{t});
    auto data = std::make_unique<ks::mesh::surface::SurfaceData>(
        std::move(*buffer), ks::mesh::buffer::TriangleBuffer(std::move(list)));
    return ks::mesh::surface::SurfaceBuilder(
               ks::mesh::surface::SurfaceResource::new_embedded(std::move(data)))
        .with_material(std::move(material))
        .with_bones(bones.handles)
        .build();
}

}  // namespace client::car::car_mesh
