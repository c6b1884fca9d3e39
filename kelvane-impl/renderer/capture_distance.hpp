#pragma once
// How far a reflection probe's eye was from what each texel of its capture
// shows, written into the alpha of the probe face's finished frame as
// d / (d + 16 m): 0.5 at 16 m, towards 1 far away, exactly 1 for the sky.
// The ambient pass reads it back (d = 16 a / (1 − a)) to correct the
// capture's reflections for parallax. Red, green and blue are left as the
// earlier passes wrote them. Only probe faces run it; a camera's frame keeps
// the alpha its passes gave it.
//
//   auto stats = capture_distance::render(server, observer, gbuffer.depth_texture(),
//                                         container.ldr_scene_frame, resources, uniform_buffers);

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/observer.hpp"
#include "kelvane-impl/renderer/resources.hpp"

namespace kelvane_impl::renderer::capture_distance {

// The distance that maps to alpha 0.5 (m); the ambient pass decodes with
// the same value.
inline constexpr float distance_scale = 16.0f;

// One pass of "CaptureDistance" over the observer's viewport of `target`,
// reading `depth` (the geometry buffer's).
kelvane_graphics::GpuResult<kelvane_graphics::RenderPassStatistics> render(
    kelvane_graphics::GraphicsServer& server, const Observer& observer,
    const kelvane_graphics::GpuTexture& depth, const kelvane_graphics::GpuFrameBuffer& target,
    const RendererResources& resources, cache::UniformBufferCache& uniform_buffers);

}  // namespace kelvane_impl::renderer::capture_distance
