#pragma once
// The engine's two fixed vertex records. Code that builds simple geometry
// fills `StaticVertex` (64 bytes, sixteen floats); the model importers fill
// `AnimatedVertex` (68 bytes) for skinned meshes. Each gives its layout, the
// descriptors in byte order, and can be welded by the raw mesh builder
// (floats compared as floats, bytes hashed).

#include <array>
#include <cstdint>
#include <span>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "kelvane-impl/scene/mesh/buffer.hpp"

namespace kelvane_impl::scene::mesh::vertex {

using buffer::VertexAttributeDataType;
using buffer::VertexAttributeDescriptor;
using buffer::VertexAttributeUsage;

struct StaticVertex {
    glm::vec3 position{0.0f};
    glm::vec2 tex_coord{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec4 tangent{0.0f};  // w: the handedness, ±1
    glm::vec2 second_tex_coord{0.0f};
    glm::vec2 third_tex_coord{0.0f};

    // Position 0, TexCoord0 1, Normal 2, Tangent 3, TexCoord1 4, TexCoord2 5:
    // the usage and the shader location of each field in order, all F32.
    static std::span<const VertexAttributeDescriptor> layout();

    // A vertex with the given position, texture coordinates and normal; the
    // rest zero.
    static StaticVertex from_pos_uv_normal(glm::vec3 position, glm::vec2 tex_coord, glm::vec3 normal) {
        StaticVertex v;
        v.position = position;
        v.tex_coord = tex_coord;
        v.normal = normal;
        return v;
    }

    friend bool operator==(const StaticVertex&, const StaticVertex&) = default;
};

static_assert(sizeof(StaticVertex) == 64 && alignof(StaticVertex) == 4,
              "StaticVertex is sixteen packed floats");

struct AnimatedVertex {
    glm::vec3 position{0.0f};
    glm::vec2 tex_coord{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec4 tangent{0.0f};
    glm::vec4 bone_weights{0.0f};
    std::array<std::uint8_t, 4> bone_indices{};

    // Position 0, TexCoord0 1, Normal 2, Tangent 3 (all F32), BoneWeight 4
    // (F32 × 4), BoneIndices 5 (U8 × 4, not normalised).
    static std::span<const VertexAttributeDescriptor> layout();

    friend bool operator==(const AnimatedVertex&, const AnimatedVertex&) = default;
};

static_assert(sizeof(AnimatedVertex) == 68 && alignof(AnimatedVertex) == 4,
              "AnimatedVertex is seventeen packed 4-byte values");

static_assert(buffer::VertexTrait<StaticVertex> && buffer::VertexTrait<AnimatedVertex>);

}  // namespace kelvane_impl::scene::mesh::vertex
