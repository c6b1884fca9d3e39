#pragma once
// The reduction end of the occlusion test: one 32-bit mask per 16 × 16 tile
// (the bitwise or of the tile's visibility-mask pixels), drawn into a small
// integer texture and read back to the CPU without waiting.

#include <cstddef>

#include "kelvane-graphics/server.hpp"

namespace kelvane_impl::renderer::occlusion {

struct VisibilityBufferOptimizer {
    // Its colour attachment 0 is "OptimizedVisibilityTexture", one R32UI
    // texel per tile.
    kelvane_graphics::GpuFrameBuffer frame_buffer;
    // "OcclusionReadBuffer": 4 bytes per tile.
    kelvane_graphics::GpuAsyncReadBuffer read_buffer;
    std::size_t tiles_across = 0;
    std::size_t tiles_down = 0;

    // Makes the texture, its frame buffer, then the read buffer; the first
    // failure returns its error.
    static kelvane_graphics::GpuResult<VisibilityBufferOptimizer> create(
        kelvane_graphics::GraphicsServer& server, std::size_t tiles_across, std::size_t tiles_down);
};

}  // namespace kelvane_impl::renderer::occlusion
