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

// The arithmetic is written out on plain floats and kept inline: merging
// runs over every small surface every frame, and GLM's operators left as
// calls cost four times the work itself.

// A point: the matrix times (v, 1), divided by w when w is not 0.
[[gnu::always_inline]] inline glm::vec3 transform_point(const glm::mat4& m, glm::vec3 v) {
    float out[4];
    for (int r = 0; r < 4; ++r) out[r] = ((m[0][r] * v.x + m[1][r] * v.y) + m[2][r] * v.z) + m[3][r];
    const glm::vec3 p(out[0], out[1], out[2]);
    return out[3] != 0.0f ? glm::vec3(p.x / out[3], p.y / out[3], p.z / out[3]) : p;
}

// A direction: divided by the bottom row's dot product with it when that is
// not 0 (a projective matrix), then turned by the upper 3×3 part.
[[gnu::always_inline]] inline glm::vec3 transform_direction(const glm::mat4& m, glm::vec3 v) {
    const float w = m[0][3] * v.x + m[1][3] * v.y + m[2][3] * v.z;
    if (w != 0.0f) v = glm::vec3(v.x / w, v.y / w, v.z / w);
    float out[3];
    for (int r = 0; r < 3; ++r) out[r] = (m[0][r] * v.x + m[1][r] * v.y) + m[2][r] * v.z;
    return glm::vec3(out[0], out[1], out[2]);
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

// Inline so that the whole-run loop below keeps the arithmetic in its body.
[[gnu::always_inline]] inline void VertexTransform::move_vertex(std::uint8_t* bytes,
                                                                const glm::mat4& matrix) const {
    if (position_) store(bytes + *position_, transform_point(matrix, load<glm::vec3>(bytes + *position_)));
    if (normal_) store(bytes + *normal_, transform_direction(matrix, load<glm::vec3>(bytes + *normal_)));
    if (tangent_) store(bytes + *tangent_, transform_direction(matrix, load<glm::vec3>(bytes + *tangent_)));
}

void VertexTransform::apply(std::span<std::uint8_t> vertex, const glm::mat4& matrix) const {
    if (vertex.size() != vertex_size_) common::panic("A vertex transform was used on another layout.");
    move_vertex(vertex.data(), matrix);
}

void VertexTransform::apply_all(std::span<std::uint8_t> vertices, const glm::mat4& matrix) const {
    if (vertex_size_ == 0) return;
    // The places are settled once for the whole run of vertices.
    const std::size_t count = vertices.size() / vertex_size_;
    std::uint8_t* bytes = vertices.data();
    for (std::size_t i = 0; i < count; ++i, bytes += vertex_size_) move_vertex(bytes, matrix);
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
    const std::size_t first_byte = vertices.buffer().raw_data().size();
    const VertexTransform transform = VertexTransform::find(from.sparse_layout(), size);
    if (&from == &vertices.buffer()) {
        // Appending a buffer to itself: its bytes would move as they grow.
        const std::vector<std::uint8_t> copy = from.raw_data();
        if (auto pushed = vertices.push_vertex_bytes(copy, size); !pushed)
            common::panic("Vertex size must match!");
    } else if (auto pushed = vertices.push_vertex_bytes(from.raw_data(), size); !pushed) {
        common::panic("Vertex size must match!");
    }
    // Moved where they landed: no scratch copy on the way.
    transform.apply_all(vertices.raw_data_mut().subspan(first_byte), matrix);
    triangles.push_triangles_iter_with_offset(start, source.geometry_buffer.triangles());
}

}  // namespace kelvane_impl::scene::mesh
