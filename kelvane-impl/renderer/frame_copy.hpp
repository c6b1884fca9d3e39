#pragma once
// Copies of finished pictures: a texture drawn onto a frame buffer over a
// viewport (how every view's final image reaches the window and how the
// work frames reach a view's final frame), and the window's frame read back
// into memory (screenshots, tests).
//
// What callers may rely on:
// - `blit_sampled` draws the renderer's unit quad once with the "Primary"
//   pass of the built-in "Blit" shader, stretching the whole texture over
//   the viewport; the result is that one draw call's statistics.
// - `copy_sampler` is the sampler the frame's own copies read with: nearest
//   when the viewport has the texture's size (every pixel then lands on the
//   centre of its own texel, so the copy is texel for texel what linear
//   filtering would give, and a software rasteriser does it in about half
//   the time), linear when the copy stretches or squeezes.
// - `read_frame` gives RGBA8 bytes, four a pixel, rows from the bottom of
//   the picture up, of the rectangle (0, 0, width, height) of the source;
//   each side is raised to at least 1. Its temporary texture ("CrtCopy") and
//   frame buffer are released on every path. A failed read gives a captured
//   frame without pixels; failures to make the temporary objects are errors.

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/shader.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/resources.hpp"

namespace kelvane_impl::renderer {

// A frame read back from the GPU.
struct CapturedFrame {
    std::optional<std::vector<std::uint8_t>> pixels;  // RGBA8, bottom row first
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

kelvane_graphics::GpuResult<kelvane_graphics::DrawCallStatistics> blit_sampled(
    const kelvane_graphics::GpuFrameBuffer& target, const kelvane_graphics::GpuTexture& texture,
    kelvane_graphics::Viewport viewport, const cache::RenderPassContainer& blit_shader,
    const kelvane_graphics::GpuGeometryBuffer& quad, const kelvane_graphics::GpuSampler& sampler,
    cache::UniformBufferCache& uniform_buffers);

const kelvane_graphics::GpuSampler& copy_sampler(const RendererResources& resources,
                                                 const kelvane_graphics::GpuTexture& texture,
                                                 kelvane_graphics::Viewport viewport);

kelvane_graphics::GpuResult<CapturedFrame> read_frame(kelvane_graphics::GraphicsServer& server,
                                                      const kelvane_graphics::GpuFrameBuffer& source,
                                                      glm::uvec2 frame_size);

}  // namespace kelvane_impl::renderer
