#pragma once
// The graphics server: the one object through which the renderer makes and
// uses GPU objects. It hands them out as shared handles behind small
// interfaces of their own; the OpenGL server (kelvane-graphics-gl) is the
// only real implementation.
//
// What callers may rely on:
// - The server and every handle belong to the thread that made the server
//   (the one owning the window and the GL context); nothing is locked.
// - GPU objects keep only a weak handle to the server: they outlive it
//   harmlessly, and an object whose server is gone sends nothing.
// - A GPU object lives as long as any handle to it.
// - `begin_scope`, `create_2d_render_target` and `create_cube_render_target`
//   are built here on top of the others, the same for every backend.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane-graphics/buffer.hpp"
#include "kelvane-graphics/draw_state.hpp"
#include "kelvane-graphics/error.hpp"
#include "kelvane-graphics/frame_buffer.hpp"
#include "kelvane-graphics/geometry_buffer.hpp"
#include "kelvane-graphics/gpu_program/shader_property.hpp"
#include "kelvane-graphics/pixel_kind.hpp"
#include "kelvane-graphics/program.hpp"
#include "kelvane-graphics/query.hpp"
#include "kelvane-graphics/read_buffer.hpp"
#include "kelvane-graphics/stats.hpp"
#include "kelvane-graphics/texture.hpp"

namespace kelvane_graphics {

enum class PolygonFace : std::uint8_t { Front, Back, FrontAndBack };

class GraphicsServer;

// An open debug group that closes itself: dropping it pops the group on the
// server, if the server still exists. Scopes dropped in the reverse order of
// their creation each close their own group.
class [[nodiscard]] RenderingScope {
public:
    explicit RenderingScope(std::weak_ptr<GraphicsServer> server) : server_(std::move(server)) {}
    RenderingScope(RenderingScope&& other) noexcept = default;
    RenderingScope& operator=(RenderingScope&&) = delete;
    RenderingScope(const RenderingScope&) = delete;
    RenderingScope& operator=(const RenderingScope&) = delete;
    ~RenderingScope();

private:
    std::weak_ptr<GraphicsServer> server_;
};

template <class T>
using GpuResult = std::expected<T, FrameworkError>;

using gpu_program::ShaderResourceDefinition;

class GraphicsServer : public std::enable_shared_from_this<GraphicsServer> {
public:
    virtual ~GraphicsServer() = default;

    virtual GpuResult<GpuBuffer> create_buffer(const GpuBufferDescriptor& descriptor) = 0;
    virtual GpuResult<GpuTexture> create_texture(const GpuTextureDescriptor& descriptor) = 0;
    virtual GpuResult<GpuSampler> create_sampler(const GpuSamplerDescriptor& descriptor) = 0;
    // Every colour attachment must be of kind Color, the depth attachment of
    // another kind: anything else is a programming error and stops.
    virtual GpuResult<GpuFrameBuffer> create_frame_buffer(std::optional<Attachment> depth_attachment,
                                                          std::vector<Attachment> color_attachments) = 0;
    // The window's own frame buffer.
    virtual GpuFrameBuffer back_buffer() = 0;
    virtual GpuResult<GpuQuery> create_query() = 0;
    // `line` is the line of the definition file on which `source` begins, so
    // that compiler messages name the file's lines.
    virtual GpuResult<GpuShader> create_shader(std::string name, ShaderKind kind, std::string source,
                                               std::span<const ShaderResourceDefinition> resources,
                                               std::int64_t line) = 0;
    virtual GpuResult<GpuProgram> create_program(std::string_view name, std::string vertex_source,
                                                 std::int64_t vertex_line, std::string fragment_source,
                                                 std::int64_t fragment_line,
                                                 std::span<const ShaderResourceDefinition> resources) = 0;
    virtual GpuResult<GpuProgram> create_program_from_shaders(
        std::string_view name, const GpuShader& vertex_shader, const GpuShader& fragment_shader,
        std::span<const ShaderResourceDefinition> resources) = 0;
    virtual GpuResult<GpuAsyncReadBuffer> create_async_read_buffer(std::string_view name,
                                                                   std::size_t pixel_size,
                                                                   std::size_t pixel_count) = 0;
    virtual GpuResult<GpuGeometryBuffer> create_geometry_buffer(
        const GeometryBufferDescriptor& descriptor) = 0;

    // A weak handle to this server; it reaches nothing once the last shared
    // handle is gone. The server must be held by a std::shared_ptr.
    std::weak_ptr<GraphicsServer> weak() { return weak_from_this(); }

    virtual void flush() = 0;
    virtual void finish() = 0;
    // Zeroes the pipeline counters (the engine does so every frame).
    virtual void invalidate_resource_bindings_cache() = 0;
    virtual PipelineStatistics pipeline_statistics() const = 0;
    // Presents the back buffer and ends the frame.
    virtual std::expected<void, FrameworkError> swap_buffers() = 0;
    virtual void set_frame_size(std::uint32_t width, std::uint32_t height) = 0;
    virtual ServerCapabilities capabilities() const = 0;
    virtual void set_polygon_fill_mode(PolygonFace face, PolygonFillMode mode) = 0;
    virtual void generate_mipmap(const GpuTexture& texture) = 0;
    virtual ServerMemoryUsage memory_usage() const = 0;
    virtual void push_debug_group(std::string_view name) = 0;
    // Closes the innermost open group.
    virtual void pop_debug_group() = 0;

    // Opens a debug group that the returned scope closes.
    RenderingScope begin_scope(std::string_view name);
    // A single-level Rectangle texture without data, to draw into.
    GpuResult<GpuTexture> create_2d_render_target(std::string_view name, PixelKind pixel_kind,
                                                  std::size_t width, std::size_t height);
    // A single-level Cube texture without data, to draw into.
    GpuResult<GpuTexture> create_cube_render_target(std::string_view name, PixelKind pixel_kind,
                                                    std::size_t size);
};

using SharedGraphicsServer = std::shared_ptr<GraphicsServer>;

}  // namespace kelvane_graphics
