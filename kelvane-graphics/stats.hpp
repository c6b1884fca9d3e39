#pragma once
// Small records the graphics server reports: what the GPU can do, what the
// server's state cache counted, the bytes it holds, and what draw calls drew.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvane_graphics {

struct ServerCapabilities {
    std::size_t max_uniform_block_size = 0;           // bytes
    std::size_t uniform_buffer_offset_alignment = 0;  // bytes, a power of two
    float max_lod_bias = 0.0f;

    friend bool operator==(const ServerCapabilities&, const ServerCapabilities&) = default;
};

// "ServerCapabilities { max_uniform_block_size: 65536, uniform_buffer_offset_alignment: 16,
// max_lod_bias: 16.0 }"
std::string debug_text(const ServerCapabilities& capabilities);

// The binding changes that actually reached the GPU, counted by the server's
// state cache. The OpenGL server never counts the second one.
struct PipelineStatistics {
    std::uint64_t texture_binding_changes = 0;
    std::uint64_t vertex_buffer_binding_changes = 0;
    std::uint64_t vertex_array_binding_changes = 0;
    std::uint64_t blend_state_changes = 0;
    std::uint64_t framebuffer_binding_changes = 0;
    std::uint64_t program_binding_changes = 0;

    friend bool operator==(const PipelineStatistics&, const PipelineStatistics&) = default;
};

struct ServerMemoryUsage {
    std::size_t texture_bytes = 0;
    std::size_t buffer_bytes = 0;

    friend bool operator==(const ServerMemoryUsage&, const ServerMemoryUsage&) = default;
};

// What one draw call drew: its elements (triangles, lines or points).
struct DrawCallStatistics {
    std::size_t triangles = 0;

    friend bool operator==(const DrawCallStatistics&, const DrawCallStatistics&) = default;
};

// A pass's sum of draw calls. An addition past the largest 64-bit count stops
// the program.
struct RenderPassStatistics {
    std::size_t draw_calls = 0;
    std::size_t triangles_rendered = 0;

    RenderPassStatistics& operator+=(const RenderPassStatistics& other);
    // One more draw call and its elements.
    RenderPassStatistics& operator+=(const DrawCallStatistics& draw);

    friend bool operator==(const RenderPassStatistics&, const RenderPassStatistics&) = default;
};

}  // namespace kelvane_graphics
