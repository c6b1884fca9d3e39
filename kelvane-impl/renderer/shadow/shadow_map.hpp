#pragma once
// What the three shadow-map renderers share: the depth format a precision
// asks for, the edge of each of their three levels, the renderer's caches
// they draw through, and the one step every shadow view takes (collect the
// scene for the light's view, draw it with the materials' shadow pass).
//
// What callers may rely on:
// - `Half` maps are 16-bit depth (D16), `Full` maps 32-bit float (D32F).
// - Level edges halve per level and never fall below one texel.
// - A reach too close to the views' near plane (0.01) makes no projection;
//   `reach_makes_a_map` is false then, and the renderers draw nothing and
//   leave their maps as they were.
// - `draw_shadow_view` collects without lights, draws every bundle and
//   every instance, with a white ambient colour and parallax off, and
//   passes an upload or draw error on at once.

#include <array>
#include <cstddef>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "kelvane-graphics/pixel_kind.hpp"
#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/bundle/draw.hpp"
#include "kelvane-impl/renderer/bundle/storage.hpp"
#include "kelvane-impl/renderer/quality.hpp"

namespace kelvane_impl::renderer::shadow {

using kelvane_graphics::GpuFrameBuffer;
using kelvane_graphics::GpuResult;
using kelvane_graphics::GpuTexture;
using kelvane_graphics::RenderPassStatistics;
using scene::graph::physics::BitMask;

// The shadow views' near plane (m).
inline constexpr float shadow_z_near = 0.01f;

kelvane_graphics::PixelKind depth_pixel_kind(ShadowMapPrecision precision);

// The edge of level 0, 1 or 2 of maps of `size` texels: size >> level, at
// least 1.
std::size_t level_edge(std::size_t size, std::size_t level);

// Whether a spot or point light of this reach gets a map: not when the far
// plane meets the near one within single precision, nor when it is not a
// number.
bool reach_makes_a_map(float reach);

// The level a spot or point light's map is drawn at, for a light
// `distance` from the observer with shadows up to `shadows_distance`: 0
// when near (under a fifth of it) or when the observer stands within the
// light's reach, 1 between a fifth and two fifths, else 2.
std::size_t shadow_map_level(float distance, float shadows_distance, bool observer_within_reach);

// A spot light's view: from its position along its −Y axis, its Z axis up
// ((0, 0, 1) for a zero Y axis, (0, 1, 0) for a zero Z axis).
glm::mat4 spot_view_matrix(glm::vec3 position, glm::vec3 y_axis, glm::vec3 z_axis);

// A spot light's square projection over its full cone, from the near plane
// to its reach.
glm::mat4 spot_projection_matrix(float full_cone_angle, float reach);

// The renderer's caches and per-frame stores a shadow view collects and
// draws with.
struct ShadowDrawCaches {
    cache::GeometryCache& geometry_cache;
    cache::ShaderCache& shader_cache;
    cache::TextureCache& texture_cache;
    cache::UniformMemoryAllocator& uniform_memory_allocator;
    DynamicSurfaceCache& dynamic_surfaces;
    const RendererResources& renderer_resources;
    const kelvane_resource::ResourceManager& resource_manager;
};

// One shadow view: the scene collected for `observer` with the pass, then
// drawn into `target` over its `edge` × `edge` square. `light_position`
// reaches the materials as the light data's position.
struct ShadowView {
    const ObserverInfo& observer;
    const kelvane_core::sstorage::ImmutableString& pass;
    const GpuFrameBuffer& target;
    std::size_t edge;
    glm::vec3 light_position{0.0f};
};

GpuResult<RenderPassStatistics> draw_shadow_view(kelvane_graphics::GraphicsServer& server,
                                                 scene::graph::Graph& graph, const ShadowDrawCaches& caches,
                                                 BitMask render_mask, float elapsed_time,
                                                 const ShadowView& view);

// The square viewport of an edge.
kelvane_graphics::Viewport edge_viewport(std::size_t edge);

}  // namespace kelvane_impl::renderer::shadow
