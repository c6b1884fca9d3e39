#pragma once
// The scene's sky cache: a texture a sky material paints, repainted a band
// of rows per frame so that the whole sky is new once every `refresh`
// seconds of the cache's own clock while a costly sky costs only a band
// each frame. The renderer calls `render` once per scene frame before any
// view, so every view samples the same sky; other materials sample it
// through the cache's texture resource, which the texture cache maps onto
// the painted target.
//
//   auto stats = sky_cache::render({server, textures, geometry, shaders, allocator, resources, manager},
//                                  *scene.sky_cache, scene_data.sky_cache_target);
//
// What callers may rely on:
// - The target ("SkyCache", RGBA16F, max(width, 1) × max(height, 1)) is
//   made on the first call and remade only when the pass name, the texture
//   resource (by identity), the width or the height change; a new material
//   alone keeps the target and its cursor. A target that cannot be made is
//   not stored.
// - Rows follow the phase of `clock` over `refresh` (at least 0.001 s): a
//   call paints the rows the phase passed since the previous call, in at
//   most two strips when the band wraps past the top row; a clock that went
//   back, a jump of a whole period or a fresh target paint every row from
//   the phase's row; an unchanged clock paints nothing.
// - The material is drawn with an all-zero camera and an identity world
//   transform over a viewport that covers the strip's rows only: it must
//   derive each texel from its window position.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/geometry.hpp"
#include "kelvane-impl/renderer/cache/shader.hpp"
#include "kelvane-impl/renderer/cache/texture.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/render_data.hpp"
#include "kelvane-impl/renderer/resources.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_impl::renderer::sky_cache {

// A run of rows of the cache.
struct RowStrip {
    std::uint32_t start = 0;
    std::uint32_t rows = 0;
    friend bool operator==(const RowStrip&, const RowStrip&) = default;
};

// What one call paints: `count` rows from `start`, wrapping past the top.
struct RowPlan {
    std::uint32_t start = 0;
    std::uint32_t count = 0;
    std::uint32_t row = 0;  // the phase's row: the next cursor when anything is painted
};

// The rows a call paints, for a cache of `height` rows (at least 1) whose
// cursor and last clock are given; `fresh` for a target made by this call.
RowPlan plan_rows(float clock, float last_clock, float refresh, std::uint32_t height, std::uint32_t cursor,
                  bool fresh);

// The plan's rows as at most two strips; empty ones are left out.
std::pair<std::optional<RowStrip>, std::optional<RowStrip>> strips(const RowPlan& plan, std::uint32_t height);

// The painted target of a scene's sky cache, kept by the scene's render
// data between frames.
struct SkyCacheTarget final : public PerViewState {
    cache::TextureResource texture;
    kelvane_graphics::GpuFrameBuffer frame_buffer;
    kelvane_graphics::GpuTexture target_texture;
    scene::mesh::surface::SurfaceResource quad;
    std::uint64_t pass_identity = 0;
    std::uint64_t texture_identity = 0;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t cursor = 0;
    float last_clock = 0.0f;

    SkyCacheTarget(cache::TextureResource texture, kelvane_graphics::GpuFrameBuffer frame_buffer,
                   kelvane_graphics::GpuTexture target_texture, scene::mesh::surface::SurfaceResource quad)
        : texture(std::move(texture)),
          frame_buffer(std::move(frame_buffer)),
          target_texture(std::move(target_texture)),
          quad(std::move(quad)) {}
};

// What the renderer lends one call.
struct SkyCacheContext {
    kelvane_graphics::GraphicsServer& server;
    cache::TextureCache& texture_cache;
    cache::GeometryCache& geometry_cache;
    cache::ShaderCache& shader_cache;
    cache::UniformMemoryAllocator& uniform_memory_allocator;
    const RendererResources& renderer_resources;
    const kelvane_resource::ResourceManager& resource_manager;
};

// Paints the rows due (header comment) into `target`, made or remade as
// needed. A slot holding anything but a sky cache target is remade.
kelvane_graphics::GpuResult<kelvane_graphics::RenderPassStatistics> render(const SkyCacheContext& context,
                                                                           const scene::SceneSkyCache& sky,
                                                                           PerViewStateBox& target);

}  // namespace kelvane_impl::renderer::sky_cache
