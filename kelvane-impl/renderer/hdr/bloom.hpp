#pragma once
// The bloom targets every view's HDR renderer keeps: a two-way Gaussian
// blur's pair of frame buffers and the bloom image itself, all at the
// frame's size. Nothing draws into them yet: the game's frame shows no
// bloom, but the view's buffers are laid out as if it did.
//
// What callers may rely on:
// - `BloomRenderer::create` makes "HBlur", then "VBlur", then "Bloom", each
//   a width × height RGB10A2 render target as the only colour attachment of
//   a frame buffer of its own without depth; the first failure is returned
//   and nothing made before it stays alive.

#include <cstdint>

#include "kelvane-graphics/server.hpp"

namespace kelvane_impl::renderer::hdr::bloom {

namespace blur {

// A width × height RGB10A2 render target of that name in a frame buffer of
// its own.
kelvane_graphics::GpuResult<kelvane_graphics::GpuFrameBuffer> create_framebuffer(
    kelvane_graphics::GraphicsServer& server, std::uint32_t width, std::uint32_t height,
    std::string_view name);

}  // namespace blur

struct GaussianBlur {
    kelvane_graphics::GpuFrameBuffer h_framebuffer;  // "HBlur"
    kelvane_graphics::GpuFrameBuffer v_framebuffer;  // "VBlur"
};

struct BloomRenderer {
    GaussianBlur blur;
    kelvane_graphics::GpuFrameBuffer framebuffer;  // "Bloom"
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    static kelvane_graphics::GpuResult<BloomRenderer> create(kelvane_graphics::GraphicsServer& server,
                                                             std::uint32_t width, std::uint32_t height);
};

}  // namespace kelvane_impl::renderer::hdr::bloom
