#pragma once
// Asynchronous read-back: a copy of a frame buffer's colour attachment into a
// GPU buffer, handed over once the GPU has finished it. Never waits.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "kelvane-graphics/error.hpp"
#include "kelvane-graphics/frame_buffer.hpp"

namespace kelvane_graphics {

class GpuAsyncReadBufferTrait {
public:
    virtual ~GpuAsyncReadBufferTrait() = default;

    // Starts the copy of colour attachment `index` (the whole of it, or the
    // rectangle); while a copy is pending this does nothing.
    virtual std::expected<void, FrameworkError> schedule_pixels_transfer(const GpuFrameBuffer& frame_buffer,
                                                                         std::uint32_t index,
                                                                         std::optional<Viewport> rect) = 0;
    // True between scheduling and a successful read.
    virtual bool is_request_running() const = 0;
    // The bytes once the GPU has finished the copy (ending the request);
    // none before.
    virtual std::optional<std::vector<std::uint8_t>> try_read() = 0;
};

using GpuAsyncReadBuffer = std::shared_ptr<GpuAsyncReadBufferTrait>;

}  // namespace kelvane_graphics
