#pragma once
// The geometry buffer of one view: the first target of the deferred path.
// The fill clears it and draws the view's deferred bundles with their
// materials' "GBuffer" pass; the lighting and post passes then read its
// channels:
//
//   colour 0 "GBufferDiffuseTexture"    RGBA8    diffuse colour, alpha 1
//   colour 1 "GBufferNormalTexture"     RGB10A2  world normal as n × 0.5 + 0.5
//   colour 2 "GBufferAmbientTexture"    RGB10A2  emission + light map
//   colour 3 "GBufferMaterialTexture"   RGBA8    metallic, roughness, occlusion
//   colour 4 "GBufferDecalMaskTexture"  R8UI     the material's decal layer
//   depth    "GBufferDepthStencilTexture" D24S8
//
//   auto gbuffer = GBuffer::create(server, 1280, 720);
//   auto stats = gbuffer->fill(context);   // once per view and frame
//
// What callers may rely on:
// - `create` makes the six textures in the order diffuse, normal,
//   depth-stencil, ambient, material, decal mask, then `gbuffer_frame`
//   (the depth-stencil and the five colour channels in the table's order),
//   `decal_frame` (diffuse and normal, no depth) and the occlusion tester of
//   the same size; the first failure returns its error and nothing is kept.
// - A fill opens the "GBuffer" debug scope and closes it on every path;
//   where nothing was drawn the channels read (0, 0, 0, 0), the mask 0 and
//   the depth 1.0.
// - Only bundles of the deferred path are drawn, one draw per instance; the
//   statistics returned are those draws and the decals'. Bundles that
//   cannot be drawn are skipped, never failing the fill.
// - With occlusion culling on, the fill first collects the verdicts of an
//   earlier test, skips the instances its camera cell has found hidden and
//   ends with a new test of every instance of every bundle (forward ones
//   too). It never waits on the GPU. With culling off no test runs and
//   nothing is read back.
// - Last, every decal node of the graph is projected into the diffuse and
//   normal channels (decal_pass.hpp); its draws join the statistics.

#include <cstddef>
#include <cstdint>

#include <glm/mat4x4.hpp>

#include "kelvane-core/sstorage/immutable_string.hpp"
#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/bundle.hpp"
#include "kelvane-impl/renderer/cache/geometry.hpp"
#include "kelvane-impl/renderer/cache/shader.hpp"
#include "kelvane-impl/renderer/cache/texture.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/occlusion/tester.hpp"
#include "kelvane-impl/renderer/quality.hpp"

namespace kelvane_resource {
class ResourceManager;
}  // namespace kelvane_resource

namespace kelvane_impl::renderer::bundle {
class RenderDataBundleStorage;
}  // namespace kelvane_impl::renderer::bundle

namespace kelvane_impl::renderer {

using kelvane_graphics::GpuFrameBuffer;
using kelvane_graphics::GpuResult;
using kelvane_graphics::GpuTexture;
using kelvane_graphics::GraphicsServer;
using kelvane_graphics::RenderPassStatistics;

struct RendererResources;

// Everything one fill borrows, for the length of the call.
struct GBufferFillContext {
    GraphicsServer& server;
    // Its position and view-projection are read.
    const ObserverInfo& observer;
    cache::GeometryCache& geometry_cache;
    // The view's bundles, collected for the "GBuffer" pass.
    const bundle::RenderDataBundleStorage& bundle_storage;
    cache::TextureCache& texture_cache;
    cache::ShaderCache& shader_cache;
    const RendererResources& renderer_resources;
    // `use_occlusion_culling` and `use_parallax_mapping` are read.
    const QualitySettings& quality_settings;
    const scene::graph::Graph& graph;
    cache::UniformBufferCache& uniform_buffer_cache;
    cache::UniformMemoryAllocator& uniform_memory_allocator;
    // What the texture cache turns texture resources into GPU textures with.
    const kelvane_resource::ResourceManager& resource_manager;
    // The materials' textures are read without anisotropy (a probe face).
    bool plain_sampling = false;
};

class GBuffer {
public:
    static GpuResult<GBuffer> create(GraphicsServer& server, std::uint32_t width, std::uint32_t height);

    GpuResult<RenderPassStatistics> fill(const GBufferFillContext& context);

    // The channels, as the frame buffers hold them.
    const GpuTexture& diffuse_texture() const { return color(0); }
    const GpuTexture& normal_texture() const { return color(1); }
    const GpuTexture& ambient_texture() const { return color(2); }
    const GpuTexture& material_texture() const { return color(3); }
    const GpuTexture& decal_mask_texture() const { return color(4); }
    const GpuTexture& depth_texture() const { return gbuffer_frame->depth_attachment()->texture; }

    GpuFrameBuffer gbuffer_frame;
    // Over the same diffuse and normal textures, without depth: decals blend
    // into these two channels only.
    GpuFrameBuffer decal_frame;
    kelvane_core::sstorage::ImmutableString render_pass_name;
    occlusion::OcclusionTester occlusion_tester;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

private:
    GBuffer(GpuFrameBuffer gbuffer_frame, GpuFrameBuffer decal_frame, occlusion::OcclusionTester tester,
            std::uint32_t width, std::uint32_t height);
    // Colour attachment `index` of `gbuffer_frame`; a frame buffer with fewer
    // stops the program (`create` always makes five).
    const GpuTexture& color(std::size_t index) const;
};

// The matrix that stretches the renderer's unit quad (0..1 in x and y, y = 0
// at the top) over a viewport of that size, for screen-space passes:
// clip x = 2x − 1, clip y = 1 − 2y, z = 0. A zero side stops the program.
glm::mat4 make_viewport_matrix(std::uint32_t width, std::uint32_t height);

}  // namespace kelvane_impl::renderer
