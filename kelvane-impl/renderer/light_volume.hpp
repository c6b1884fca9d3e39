#pragma once
// Light shafts: the light a spot or point light scatters in the air of its
// cone or sphere, added over the lit frame. The scatter is integrated along
// each view ray in closed form between where the ray enters and leaves the
// light's volume, cut at the scene's depth; nothing is ray-marched. The
// deferred lighting calls it once per light after that light's own pass,
// when the quality settings and the light both ask for scattering.
//
//   auto volumes = LightVolumeRenderer::create(server);
//   auto stats = volumes->render_volume({server, light, gbuffer, view, inv_projection, view_projection,
//                                        viewport, graph, hdr_frame, uniform_buffers, resources});
//
// What callers may rely on:
// - `create` makes the "Cone" (16 sides, apex at the origin, base of radius
//   1 at y = −1) and the "Sphere" (8 × 8, radius 1) geometry, in that order.
// - A directional light, or any light that is neither spot nor point, draws
//   nothing and gives zero statistics.
// - A spot or point light opens the scope "LightVolume", clears the target's
//   stencil to 0 over the viewport, marks the volume's whole screen
//   footprint (front and back faces, at any depth, so a camera inside the
//   volume is marked too) with 255, then adds the scatter over the marked
//   pixels only, clearing their marks as it goes: the stencil is 0 again
//   afterwards. Two draws; their statistics, or the first error.
// - The added colour is the light's linear colour ((c / 255)^2.2) times
//   clamp(intensity × scatter, 0, 1)^2.2: never more than the light's colour.
// - The target's depth-stencil must be the geometry buffer's (its stencil is
//   used, its depth read through `depth_texture`).

#include <glm/mat4x4.hpp>

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/bundle/storage.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/gbuffer.hpp"
#include "kelvane-impl/renderer/resources.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::renderer {

using kelvane_graphics::GpuGeometryBuffer;
using kelvane_graphics::Viewport;

// What one volume borrows.
struct LightVolumeContext {
    GraphicsServer& server;
    const bundle::LightSource& light;
    const GBuffer& gbuffer;
    const glm::mat4& view_matrix;
    // The camera projection's inverse; zero when it has none.
    const glm::mat4& inverse_projection_matrix;
    const glm::mat4& view_projection_matrix;
    Viewport viewport;
    // A spot light's rotation is read from its node here.
    const scene::graph::Graph& graph;
    // The lit HDR frame over the geometry buffer's depth-stencil.
    const GpuFrameBuffer& frame_buffer;
    cache::UniformBufferCache& uniform_buffers;
    const RendererResources& resources;
};

class LightVolumeRenderer {
public:
    static GpuResult<LightVolumeRenderer> create(GraphicsServer& server);

    GpuResult<RenderPassStatistics> render_volume(const LightVolumeContext& context) const;

    GpuGeometryBuffer cone;
    GpuGeometryBuffer sphere;
};

// A light colour channel as the volume shaders take it: (c / 255)^2.2,
// clamped to 0..1.
float linear_light_channel(std::uint8_t channel);

}  // namespace kelvane_impl::renderer
