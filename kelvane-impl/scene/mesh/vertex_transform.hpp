#pragma once
// Moving raw vertices by a matrix without decoding them into a vertex type:
// the places of the position, normal and tangent are found once per layout,
// then each vertex's bytes are changed in place. What `transform_vertex`
// (mesh.hpp) does to one vertex, for whole surfaces at a time: the merged
// surfaces of dynamic batching and the static batches are built with it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <glm/mat4x4.hpp>

#include "kelvane-impl/scene/mesh/buffer.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"

namespace kelvane_impl::scene::mesh {

class VertexTransform {
public:
    // The 12-byte `Position`, the 12-byte `Normal` and the 16-byte `Tangent`
    // of the layout, each only when it lies inside a vertex of that size.
    static VertexTransform find(const buffer::SparseLayout& layout, std::size_t vertex_size);

    // `vertex` holds exactly one vertex of the layout `find` was given.
    void apply(std::span<std::uint8_t> vertex, const glm::mat4& matrix) const;
    void apply(const buffer::VertexViewMut& vertex, const glm::mat4& matrix) const;
    // Every whole vertex in `vertices`, each exactly as `apply` moves it.
    void apply_all(std::span<std::uint8_t> vertices, const glm::mat4& matrix) const;

private:
    // Moves the vertex starting at `bytes`, which holds vertex_size_ bytes.
    void move_vertex(std::uint8_t* bytes, const glm::mat4& matrix) const;

    std::optional<std::size_t> position_;
    std::optional<std::size_t> normal_;
    std::optional<std::size_t> tangent_;
    std::size_t vertex_size_ = 0;
};

// Appends every vertex of `source`, moved by `matrix`, to `vertices`, and its
// triangles, their indices shifted past the vertices that were there. A
// source whose vertex size differs from the target's is a broken invariant:
// the program stops with "Vertex size must match!".
void append_transformed(const surface::SurfaceData& source, const glm::mat4& matrix,
                        buffer::VertexBufferRefMut& vertices, buffer::TriangleBufferRefMut& triangles);

}  // namespace kelvane_impl::scene::mesh
