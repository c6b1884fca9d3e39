#pragma once
// The decal step of the geometry-buffer fill: every decal node of the graph,
// in pool order, drawn as the unit cube through the built-in "Decal" shader
// into the frame buffer over the geometry buffer's diffuse and normal
// textures. A decal paints only the pixels whose scene point lies inside its
// box and whose decal mask holds its layer. Decals are drawn whatever their
// visibility, enabled state, render mask or place: one cube each per
// observer.
//
// What callers may rely on:
// - "color" reaches the shader as each colour channel (c / 255)^2.2 clamped
//   to 0..1 (decal colours are picked in sRGB) and alpha a / 255.
// - A matrix that cannot be inverted (a decal scaled to nothing on an axis)
//   is sent as all zeros and nothing fails; such a decal's flat cube paints
//   what it covers with the centre of its image.
// - A decal without a diffuse texture, or whose texture is not ready,
//   paints with the white placeholder; without a normal map, with the flat
//   one.
// - The first pass or draw failure ends the step with that error.

#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "kelvane-core/color/color.hpp"
#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/texture.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/resources.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::scene::graph {
class Graph;
}  // namespace kelvane_impl::scene::graph

namespace kelvane_impl::renderer {

// What the "Decal" shader's "properties" group receives for one decal.
struct DecalUniforms {
    glm::mat4 world_view_projection{1.0f};
    glm::mat4 inv_view_proj{1.0f};
    glm::mat4 inv_world_decal{1.0f};
    glm::vec2 resolution{0.0f};
    glm::vec4 color{1.0f};
    std::uint32_t layer_index = 0;
};

// The inverse, or the zero matrix when there is none.
glm::mat4 inverse_or_zero(const glm::mat4& matrix);

// The decal colour as the shader reads it (header comment).
glm::vec4 decal_color(kelvane_core::color::Color color);

DecalUniforms decal_uniforms(const glm::mat4& view_projection, const glm::mat4& decal_global_transform,
                             std::uint32_t width, std::uint32_t height, kelvane_core::color::Color color,
                             std::uint8_t layer);

// Where the decals are drawn and what they read.
struct DecalTargets {
    kelvane_graphics::GpuFrameBuffer decal_frame_buffer;  // diffuse (0) and normal (1)
    kelvane_graphics::GpuTexture scene_depth;
    kelvane_graphics::GpuTexture decal_mask;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

kelvane_graphics::GpuResult<kelvane_graphics::RenderPassStatistics> draw_decals(
    kelvane_graphics::GraphicsServer& server, const scene::graph::Graph& graph,
    const glm::mat4& view_projection, const DecalTargets& targets, cache::TextureCache& texture_cache,
    const kelvane_resource::ResourceManager& resource_manager, const RendererResources& resources,
    cache::UniformBufferCache& uniform_buffers);

}  // namespace kelvane_impl::renderer
