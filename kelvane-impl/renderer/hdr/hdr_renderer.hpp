#pragma once
// The step that turns a view's lit HDR frame into the frame it shows:
// encoded to sRGB, with a global saturation and brightness, into LDR work
// frame 0. Every view's buffers hold one, made with them.
//
//   auto hdr = HighDynamicRangeRenderer::create(1280, 720, server);
//   hdr->render({server, frame, hdr_texture, work_frame_0, uniform_buffers, resources});
//
// What callers may rely on:
// - `create` makes, in this order: seven square "LuminanceTexture" R32F
//   targets of edge 64, 32, 16, 8, 4, 2 and 1 (each the only colour of a
//   frame buffer without depth), two more of edge 1 for eye adaptation,
//   "StubHdrLut" (a 1 × 1 × 1 RGB8 volume holding black) and the bloom
//   targets at frame size. The first failure is returned and nothing made
//   before it stays alive.
// - None of those targets is drawn into or read: the step measures no
//   luminance, adapts no exposure, draws no bloom and applies no grading,
//   so a camera's exposure, adaptation speed and grading table change
//   nothing.
// - `render` draws the unit quad once over the viewport of the target (not
//   cleared first): sRGB encoding of every texel, alpha copied, values
//   above 1 left to the 8-bit target to clamp; with both factors 1 (what
//   the view chain uses) exactly the sRGB encoding.

#include <array>
#include <cstdint>

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/hdr/bloom.hpp"
#include "kelvane-impl/renderer/render_data.hpp"
#include "kelvane-impl/renderer/resources.hpp"

namespace kelvane_impl::renderer::hdr {

// A square R32F target of one luminance level.
struct LumBuffer {
    kelvane_graphics::GpuFrameBuffer framebuffer;
    std::uint32_t size = 0;  // edge, px

    static kelvane_graphics::GpuResult<LumBuffer> create(kelvane_graphics::GraphicsServer& server,
                                                         std::uint32_t size);
};

// Two 1 × 1 luminances, the previous frame's and this one's.
struct AdaptationChain {
    LumBuffer lum_framebuffer;
    LumBuffer lum_framebuffer_next;
    bool swap = false;  // which of the two is current
};

// What one tone-mapping draw reads and writes.
struct HdrRenderContext {
    kelvane_graphics::GraphicsServer& server;
    kelvane_graphics::Viewport viewport;
    const kelvane_graphics::GpuTexture& hdr_scene_frame;
    const kelvane_graphics::GpuFrameBuffer& target;
    cache::UniformBufferCache& uniform_buffers;
    const RendererResources& resources;
    float saturation = 1.0f;
    float brightness = 1.0f;
};

class HighDynamicRangeRenderer final : public PerViewState {
public:
    static kelvane_graphics::GpuResult<HighDynamicRangeRenderer> create(
        std::uint32_t width, std::uint32_t height, kelvane_graphics::GraphicsServer& server);

    kelvane_graphics::GpuResult<kelvane_graphics::RenderPassStatistics> render(
        const HdrRenderContext& context) const;

    std::array<LumBuffer, 7> downscale_chain;  // edges 64 … 1
    AdaptationChain adaptation_chain;
    kelvane_graphics::GpuTexture stub_lut;
    bloom::BloomRenderer bloom_renderer;

private:
    HighDynamicRangeRenderer(std::array<LumBuffer, 7> chain, AdaptationChain adaptation,
                             kelvane_graphics::GpuTexture stub_lut, bloom::BloomRenderer bloom)
        : downscale_chain(std::move(chain)),
          adaptation_chain(std::move(adaptation)),
          stub_lut(std::move(stub_lut)),
          bloom_renderer(std::move(bloom)) {}
};

}  // namespace kelvane_impl::renderer::hdr
