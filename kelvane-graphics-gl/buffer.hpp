#pragma once
// GL buffers and geometry buffers (a vertex array with its vertex buffers,
// attribute layout and element buffer). Buffers only grow. An element buffer
// is bound only with its own vertex array current (or none), and a pixel
// buffer is unbound after every transfer, so that neither changes what later
// GL calls read.

#include <cstdint>
#include <memory>
#include <vector>

#include "kelvane-graphics/geometry_buffer.hpp"

namespace kelvane_graphics_gl {

class GlGraphicsServer;
using namespace kelvane_graphics;

class GlBuffer final : public GpuBufferTrait {
public:
    // glGenBuffers, the label, and storage of `size` bytes.
    static std::expected<std::unique_ptr<GlBuffer>, FrameworkError> make(GlGraphicsServer& server,
                                                                         std::string_view name,
                                                                         std::size_t size, BufferKind kind,
                                                                         BufferUsage usage,
                                                                         std::uint32_t vertex_array = 0);
    GlBuffer(std::weak_ptr<GlGraphicsServer> server, std::uint32_t id, std::size_t size, BufferKind kind,
             BufferUsage usage, std::uint32_t vertex_array);
    ~GlBuffer() override;

    BufferUsage usage() const override { return usage_; }
    BufferKind kind() const override { return kind_; }
    std::size_t size() const override { return size_; }
    std::expected<void, FrameworkError> write_data(std::span<const std::uint8_t> data) override;
    std::expected<void, FrameworkError> read_data(std::span<std::uint8_t> data) override;

    std::uint32_t id() const { return id_; }

private:
    // Binds the buffer to its target; an element buffer with its vertex array.
    void bind(GlGraphicsServer& server) const;
    void unbind_if_pixel_buffer() const;

    std::size_t size_;
    std::weak_ptr<GlGraphicsServer> server_;
    std::uint32_t id_;
    BufferUsage usage_;
    BufferKind kind_;
    std::uint32_t vertex_array_;  // the vertex array an element buffer belongs to, 0 for none
};

class GlGeometryBuffer final : public GpuGeometryBufferTrait {
public:
    GlGeometryBuffer(std::weak_ptr<GlGraphicsServer> server, std::uint32_t vertex_array);
    ~GlGeometryBuffer() override;

    void set_buffer_data(std::size_t buffer_index, std::span<const std::uint8_t> data) override;
    std::size_t element_count() const override { return element_count_; }
    void set_triangles(std::span<const TriangleDefinition> triangles) override;
    void set_lines(std::span<const LineDefinition> lines) override;
    void set_points(std::span<const std::uint32_t> points) override;

    std::uint32_t vertex_array() const { return vertex_array_; }
    ElementKind element_kind() const { return element_kind_; }

private:
    friend class GlGraphicsServer;
    void set_elements(ElementKind kind, std::size_t count, std::span<const std::uint8_t> bytes);

    std::weak_ptr<GlGraphicsServer> server_;
    std::uint32_t vertex_array_;
    std::vector<std::unique_ptr<GlBuffer>> buffers_;
    std::unique_ptr<GlBuffer> element_buffer_;
    std::size_t element_count_ = 0;
    ElementKind element_kind_ = ElementKind::Triangle;
};

}  // namespace kelvane_graphics_gl
