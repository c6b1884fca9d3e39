#pragma once
// GL frame buffers: the window's own (no GL name) or a frame buffer object
// with texture attachments. `clear` clears whole attachments; `draw` applies
// the draw state through the server's cache, binds resources and draws.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kelvane-graphics/frame_buffer.hpp"

namespace kelvane_graphics_gl {

class GlGraphicsServer;
using namespace kelvane_graphics;

class GlFrameBuffer final : public GpuFrameBufferTrait {
public:
    GlFrameBuffer(std::weak_ptr<GlGraphicsServer> server, std::optional<std::uint32_t> id,
                  std::optional<Attachment> depth_attachment, std::vector<Attachment> color_attachments);
    ~GlFrameBuffer() override;

    std::span<const Attachment> color_attachments() const override { return color_attachments_; }
    const std::optional<Attachment>& depth_attachment() const override { return depth_attachment_; }
    void set_cubemap_face(std::size_t index, CubeMapFace face, std::size_t level) override;
    void blit_to(const GpuFrameBuffer& destination, std::int32_t src_x0, std::int32_t src_y0,
                 std::int32_t src_x1, std::int32_t src_y1, std::int32_t dst_x0, std::int32_t dst_y0,
                 std::int32_t dst_x1, std::int32_t dst_y1, bool copy_color, bool copy_depth,
                 bool copy_stencil) override;
    void clear(Viewport viewport, std::optional<kelvane_core::color::Color> color, std::optional<float> depth,
               std::optional<std::int32_t> stencil) override;
    std::optional<std::vector<std::uint8_t>> read_pixels(ReadTarget target) override;
    std::expected<DrawCallStatistics, FrameworkError> draw(const GpuGeometryBuffer& geometry,
                                                           Viewport viewport, const GpuProgram& program,
                                                           const DrawParameters& parameters,
                                                           std::span<const ResourceBindGroup> groups,
                                                           ElementRange range) override;
    std::expected<DrawCallStatistics, FrameworkError> draw_instances(
        std::size_t instance_count, const GpuGeometryBuffer& geometry, Viewport viewport,
        const GpuProgram& program, const DrawParameters& parameters,
        std::span<const ResourceBindGroup> groups, ElementRange range) override;

    // The GL name; none for the window's frame buffer.
    std::optional<std::uint32_t> id() const { return id_; }
    std::uint32_t gl_name() const { return id_.value_or(0); }
    std::shared_ptr<GlGraphicsServer> server() const { return server_.lock(); }

private:
    std::expected<DrawCallStatistics, FrameworkError> draw_impl(std::size_t instances,
                                                                const GpuGeometryBuffer& geometry,
                                                                Viewport viewport, const GpuProgram& program,
                                                                const DrawParameters& parameters,
                                                                std::span<const ResourceBindGroup> groups,
                                                                ElementRange range, bool instanced);
    std::shared_ptr<GlGraphicsServer> live_server() const;

    std::weak_ptr<GlGraphicsServer> server_;
    std::optional<std::uint32_t> id_;
    std::optional<Attachment> depth_attachment_;
    std::vector<Attachment> color_attachments_;
};

}  // namespace kelvane_graphics_gl
