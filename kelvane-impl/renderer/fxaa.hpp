#pragma once
// Anti-aliasing of a view's finished LDR frame: one full-screen pass of
// FXAA 3.11 from work frame 0 into work frame 1, in a normal ("FXAA") and a
// high-quality ("FXAAHigh") variant. The view chain runs it after tone
// mapping while the quality settings' `use_fxaa` is on, `fxaa_high`
// choosing the variant.
//
// What callers may rely on:
// - `render` draws the unit quad once over the viewport of the target
//   (not cleared first), reading the input with `linear_clamp_sampler`.
// - A pixel whose neighbourhood shows no edge (a flat frame; a dark corner
//   whose contrast is below the variant's minimum, 0.0312 or 0.0156) comes
//   back exactly, alpha included; every pixel on an edge comes out with
//   alpha 1.

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/resources.hpp"

namespace kelvane_impl::renderer {

struct FxaaRenderer {
    static kelvane_graphics::GpuResult<kelvane_graphics::RenderPassStatistics> render(
        kelvane_graphics::GraphicsServer& server, kelvane_graphics::Viewport viewport,
        const kelvane_graphics::GpuTexture& input, const kelvane_graphics::GpuFrameBuffer& target,
        cache::UniformBufferCache& uniform_buffers, const RendererResources& resources, bool high);
};

}  // namespace kelvane_impl::renderer
