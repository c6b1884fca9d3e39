#include "kelvane-impl/scene/mesh/vertex_transform.hpp"

#include <cstring>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "common/panic.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"

namespace kelvane_impl::scene::mesh {

using buffer::VertexAttributeUsage;

namespace {

std::optional<std::size_t> place(const buffer::SparseLayout& layout, std::size_t vertex_size,
                                 VertexAttributeUsage usage, std::size_t bytes) {
    const auto& attribute = layout[static_cast<std::size_t>(usage)];
    if (!attribute || attribute->byte_size() != bytes || attribute->offset + bytes > vertex_size)
        return std::nullopt;
    return attribute->offset;
}

// A direction: divided by the bottom row's dot product with it when that is
// not 0 (a projective matrix), then turned by the upper 3×3 part.
glm::vec3 transform_direction(const glm::mat4& m, glm::vec3 v) {
    const float w = m[0][3] * v.x + m[1][3] * v.y + m[2][3] * v.z;
    if (w != 0.0f) v /= w;
    return glm::mat3(m) * v;
}

template <class T>
T load(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <class T>
void store(std::uint8_t* at, const T& value) {
    std::memcpy(at, &value, sizeof(T));
}

}  // namespace

VertexTransform VertexTransform::find(const buffer::SparseLayout& layout, std::size_t vertex_size) {
    VertexTransform transform;
    transform.position_ = place(layout, vertex_size, VertexAttributeUsage::Position, 12);
    transform.normal_ = place(layout, vertex_size, VertexAttributeUsage::Normal, 12);
    transform.tangent_ = place(layout, vertex_size, VertexAttributeUsage::Tangent, 16);
    transform.vertex_size_ = vertex_size;
    return transform;
}

void VertexTransform::apply(std::span<std::uint8_t> vertex, const glm::mat4& matrix) const {
    if (vertex.size() != vertex_size_) common::panic("A vertex transform was used on another layout.");
    std::uint8_t* bytes = vertex.data();
    if (position_) {
        const glm::vec4 p = matrix * glm::vec4(load<glm::vec3>(bytes + *position_), 1.0f);
        store(bytes + *position_, p.w != 0.0f ? glm::vec3(p) / p.w : glm::vec3(p));
    }
    if (normal_) store(bytes + *normal_, transform_direction(matrix, load<glm::vec3>(bytes + *normal_)));
    if (tangent_) store(bytes + *tangent_, transform_direction(matrix, load<glm::vec3>(bytes + *tangent_)));
}

void VertexTransform::apply(const buffer::VertexViewMut& vertex, const glm::mat4& matrix) const {
    const std::span<const std::uint8_t> bytes = vertex.bytes();
    // The view is a mutable one: its bytes are ours to change.
    apply(std::span<std::uint8_t>(const_cast<std::uint8_t*>(bytes.data()), bytes.size()), matrix);
}

void append_transformed(const surface::SurfaceData& source, const glm::mat4& matrix,
                        buffer::VertexBufferRefMut& vertices, buffer::TriangleBufferRefMut& triangles) {
    const buffer::VertexBuffer& from = source.vertex_buffer;
    const std::size_t size = from.vertex_size();
    if (size != vertices.buffer().vertex_size()) common::panic("Vertex size must match!");
    const std::uint32_t start = vertices.buffer().vertex_count();
    // One scratch per thread, grown to the largest surface seen: merging
    // runs every frame and should not allocate in a steady scene.
    thread_local std::vector<std::uint8_t> scratch;
    const std::vector<std::uint8_t>& bytes = from.raw_data();
    scratch.assign(bytes.begin(), bytes.end());
    const VertexTransform transform = VertexTransform::find(from.sparse_layout(), size);
    for (std::size_t at = 0; size != 0 && at + size <= scratch.size(); at += size)
        transform.apply(std::span<std::uint8_t>(scratch.data() + at, size), matrix);
    if (auto pushed = vertices.push_vertex_bytes(scratch, size); !pushed)
        common::panic("Vertex size must match!");
    triangles.push_triangles_iter_with_offset(start, source.geometry_buffer.triangles());
}

}  // namespace kelvane_impl::scene::mesh
