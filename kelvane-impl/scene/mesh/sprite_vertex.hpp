#pragma once
// The vertex of flat, unlit 2D geometry: sprite rectangles and tile map
// quads. 24 bytes: a position, texture coordinates and a colour whose bytes
// the shader reads as 0..1. All such quads of one material share a batch.

#include <array>
#include <cstdint>
#include <span>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kelvane-impl/renderer/bundle.hpp"
#include "kelvane-impl/scene/mesh/buffer.hpp"
#include "kelvane-math/triangle.hpp"

namespace kelvane_impl::scene::mesh::vertex {

struct SpriteVertex {
    glm::vec3 position{0.0f};
    glm::vec2 tex_coord{0.0f};
    glm::u8vec4 color{255};

    // Position (3 × F32, location 0), TexCoord0 (2 × F32, location 1), Color
    // (4 × U8 normalised, location 2).
    static std::span<const buffer::VertexAttributeDescriptor> layout() { return sprite_layout; }

    friend bool operator==(const SpriteVertex&, const SpriteVertex&) = default;

private:
    static constexpr std::array<buffer::VertexAttributeDescriptor, 3> sprite_layout = {
        buffer::VertexAttributeDescriptor{buffer::VertexAttributeUsage::Position,
                                          buffer::VertexAttributeDataType::F32, 3, 0, 0, false},
        buffer::VertexAttributeDescriptor{buffer::VertexAttributeUsage::TexCoord0,
                                          buffer::VertexAttributeDataType::F32, 2, 0, 1, false},
        buffer::VertexAttributeDescriptor{buffer::VertexAttributeUsage::Color,
                                          buffer::VertexAttributeDataType::U8, 4, 0, 2, true},
    };
};

// `matrix` applied to the point (x, y, 0, 1), divided by the resulting w
// unless w is exactly 0.
inline glm::vec3 place_flat_point(const glm::mat4& matrix, glm::vec2 point) {
    const glm::vec4 placed = matrix * glm::vec4(point, 0.0f, 1.0f);
    return placed.w != 0.0f ? glm::vec3(placed) / placed.w : glm::vec3(placed);
}

// Appends one quad of four vertices and two triangles (indices into the four)
// to the storage's batch for `material`, in the forward path: the triangles'
// indices are raised by the number of vertices the batch held. Allocates
// nothing of its own, so a map of many cells pushes at the storage's cost.
void push_sprite_quad(renderer::RenderContext& context, const kelvane_material::MaterialResource& material,
                      std::uint64_t sort_key, kelvane_core::pool::Handle<node::Node> node_handle,
                      const std::array<SpriteVertex, 4>& vertices,
                      const std::array<kelvane_math::TriangleDefinition, 2>& triangles);

static_assert(sizeof(SpriteVertex) == 24 && alignof(SpriteVertex) == 4,
              "SpriteVertex is five packed floats and four bytes");

}  // namespace kelvane_impl::scene::mesh::vertex
