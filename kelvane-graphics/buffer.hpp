#pragma once
// Plain GPU buffers: vertex, index, uniform and pixel buffers. A buffer only
// grows: a write that fits overwrites its start, a longer one reallocates.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>

#include "kelvane-graphics/error.hpp"

namespace kelvane_graphics {

enum class BufferKind : std::uint8_t { Vertex, Index, Uniform, PixelRead, PixelWrite };

// Usage hints, in order: stream, static and dynamic, each for draw, read and
// copy.
enum class BufferUsage : std::uint8_t {
    StreamDraw,
    StreamRead,
    StreamCopy,
    StaticDraw,
    StaticRead,
    StaticCopy,
    DynamicDraw,
    DynamicRead,
    DynamicCopy,
};

struct GpuBufferDescriptor {
    std::string_view name;  // the GPU debug label
    std::size_t size = 0;   // bytes
    BufferKind kind = BufferKind::Vertex;
    BufferUsage usage = BufferUsage::StaticDraw;
};

class GpuBufferTrait {
public:
    virtual ~GpuBufferTrait() = default;

    virtual BufferUsage usage() const = 0;
    virtual BufferKind kind() const = 0;
    virtual std::size_t size() const = 0;
    // Writes from offset 0; more bytes than the buffer holds reallocate it;
    // no bytes do nothing.
    virtual std::expected<void, FrameworkError> write_data(std::span<const std::uint8_t> data) = 0;
    // Fills the destination from the buffer's start.
    virtual std::expected<void, FrameworkError> read_data(std::span<std::uint8_t> data) = 0;
};

using GpuBuffer = std::shared_ptr<GpuBufferTrait>;

}  // namespace kelvane_graphics
