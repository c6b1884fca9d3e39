#pragma once
// Drawing a collected storage into a frame buffer: the one procedure every
// pass that draws scene geometry goes through (the geometry buffer, the
// forward pass, the shadow maps, the sky cache). The pass names the
// material pass to draw with, the target and two filters; the procedure
// writes and uploads the uniform blocks, orders the bundles, binds every
// resource by name and issues one draw per instance.
//
//   RenderDataBundleStorage storage = RenderDataBundleStorage::from_graph(...);
//   BundleDrawContext context{{allocator}, server, textures, manager, resources, pass, target, viewport};
//   auto stats = render_to_frame_buffer(storage, geometry_cache, shader_cache,
//                                       deferred_bundles, every_instance, context);
//
// What callers may rely on:
// - Opaque bundles are drawn from the last (nearest, the highest sort index)
//   to the first, so depth testing rejects what lies behind; bundles whose
//   pass blends are drawn after them from the first (farthest) on, so each
//   blends over what is behind it.
// - A bundle that cannot be drawn (material not loaded, geometry not made,
//   shader not compiled, pass missing, over 32 bindings in one group) is
//   skipped and reported once per surface, never failing the call. A pass
//   its shader lists as disabled, or a shader still loading, is skipped
//   without a word.
// - Errors end the call: the uniform upload and a draw.
// - The uniform memory is uploaded once, even when nothing is drawn.
// - Per bundle the material stays locked from its first to its last draw.

#include <cstddef>
#include <functional>
#include <optional>

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/bundle/uniform_blocks.hpp"
#include "kelvane-impl/renderer/cache/geometry.hpp"
#include "kelvane-impl/renderer/cache/shader.hpp"
#include "kelvane-impl/renderer/cache/texture.hpp"
#include "kelvane-impl/renderer/resources.hpp"

namespace kelvane_impl::renderer::bundle {

using kelvane_graphics::GpuFrameBuffer;
using kelvane_graphics::GpuTexture;
using kelvane_graphics::RenderPassStatistics;
using kelvane_graphics::Viewport;

struct BundleDrawContext {
    BundleRenderContext uniforms;
    kelvane_graphics::GraphicsServer& server;
    cache::TextureCache& texture_cache;
    const kelvane_resource::ResourceManager& resource_manager;
    const RendererResources& renderer_resources;
    ImmutableString render_pass_name;
    GpuFrameBuffer frame_buffer;
    Viewport viewport;
    // Null when the pass has none.
    GpuTexture scene_depth;
    GpuTexture scene_color;
    // The materials' textures are read without anisotropic filtering: a
    // probe's capture, seen only through its blurred mip levels.
    bool plain_sampling = false;
};

using BundleFilter = std::function<bool(const RenderDataBundle&)>;
using InstanceFilter = std::function<bool(const SurfaceInstanceData&)>;

// Every bundle, or every instance.
bool every_bundle(const RenderDataBundle&);
bool every_instance(const SurfaceInstanceData&);

kelvane_graphics::GpuResult<RenderPassStatistics> render_to_frame_buffer(
    const RenderDataBundleStorage& storage, cache::GeometryCache& geometry_cache,
    cache::ShaderCache& shader_cache, const BundleFilter& bundle_filter,
    const InstanceFilter& instance_filter, BundleDrawContext& context);

// The texture a material gives one of its shader's texture resources: its
// bound texture through the texture cache, else the placeholder the
// resource's fallback names with the shared fallback sampler. A property
// group bound under a texture's name is logged and falls back. `plain`
// takes the texture's sampler without anisotropy.
kelvane_graphics::resource_binding::Texture make_texture_binding(
    kelvane_graphics::GraphicsServer& server, cache::TextureCache& texture_cache,
    const kelvane_resource::ResourceManager& manager, const kelvane_material::Material& material,
    const kelvane_graphics::gpu_program::ShaderResourceDefinition& resource,
    const RendererResources& renderer_resources, bool plain = false);

}  // namespace kelvane_impl::renderer::bundle
