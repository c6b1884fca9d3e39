#pragma once
// The unlit look: what a view shows before the lighting and post-effect
// stages are plugged in, and what tests that must not depend on them draw
// with. The lighting half copies the geometry buffer's diffuse colour,
// decoded from sRGB to linear light, over the HDR frame (only where
// geometry was drawn: empty texels keep the frame's clear colour); the post
// half encodes the HDR frame back to sRGB into an LDR frame. Both draw the
// unit quad over the viewport they are given with one pass of the "Unlit"
// shader, whose two passes are "Linear" and "Encode".
//
// What callers may rely on:
// - A colour drawn into the geometry buffer comes out of the two passes
//   within a level or two of itself (the HDR frame keeps 10 bits of linear
//   light a channel).
// - Neither pass tests or writes depth or stencil.

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/shader.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/resources.hpp"

namespace kelvane_impl::renderer::unlit {

using kelvane_graphics::DrawCallStatistics;
using kelvane_graphics::GpuFrameBuffer;
using kelvane_graphics::GpuResult;
using kelvane_graphics::GpuTexture;
using kelvane_graphics::Viewport;

// The "Unlit" shader, compiled.
GpuResult<cache::RenderPassContainer> create_shader(kelvane_graphics::GraphicsServer& server);

// `diffuse` (sRGB) as linear light, blended by its alpha over `target`.
GpuResult<DrawCallStatistics> linearise(const cache::RenderPassContainer& shader,
                                        const RendererResources& resources,
                                        cache::UniformBufferCache& uniform_buffers, const GpuTexture& diffuse,
                                        const GpuFrameBuffer& target, Viewport viewport);

// `hdr` (linear) encoded to sRGB into `target`, alpha 1.
GpuResult<DrawCallStatistics> encode(const cache::RenderPassContainer& shader,
                                     const RendererResources& resources,
                                     cache::UniformBufferCache& uniform_buffers, const GpuTexture& hdr,
                                     const GpuFrameBuffer& target, Viewport viewport);

}  // namespace kelvane_impl::renderer::unlit
