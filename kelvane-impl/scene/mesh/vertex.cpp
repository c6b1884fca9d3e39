#include "kelvane-impl/scene/mesh/vertex.hpp"

namespace kelvane_impl::scene::mesh::vertex {

namespace {

constexpr VertexAttributeDescriptor f32_attribute(VertexAttributeUsage usage, std::uint8_t size,
                                                  std::uint8_t location) {
    return VertexAttributeDescriptor{usage, VertexAttributeDataType::F32, size, 0, location, false};
}

constexpr std::array<VertexAttributeDescriptor, 6> static_vertex_layout = {
    f32_attribute(VertexAttributeUsage::Position, 3, 0),
    f32_attribute(VertexAttributeUsage::TexCoord0, 2, 1),
    f32_attribute(VertexAttributeUsage::Normal, 3, 2),
    f32_attribute(VertexAttributeUsage::Tangent, 4, 3),
    f32_attribute(VertexAttributeUsage::TexCoord1, 2, 4),
    f32_attribute(VertexAttributeUsage::TexCoord2, 2, 5),
};

constexpr std::array<VertexAttributeDescriptor, 6> animated_vertex_layout = {
    f32_attribute(VertexAttributeUsage::Position, 3, 0),
    f32_attribute(VertexAttributeUsage::TexCoord0, 2, 1),
    f32_attribute(VertexAttributeUsage::Normal, 3, 2),
    f32_attribute(VertexAttributeUsage::Tangent, 4, 3),
    f32_attribute(VertexAttributeUsage::BoneWeight, 4, 4),
    VertexAttributeDescriptor{VertexAttributeUsage::BoneIndices, VertexAttributeDataType::U8, 4, 0, 5, false},
};

}  // namespace

std::span<const VertexAttributeDescriptor> StaticVertex::layout() {
    return static_vertex_layout;
}

std::span<const VertexAttributeDescriptor> AnimatedVertex::layout() {
    return animated_vertex_layout;
}

}  // namespace kelvane_impl::scene::mesh::vertex
