#pragma once
// A frame buffer that hands every call on to another one, for tests and
// benchmarks that watch or change what reaches a real frame buffer: derive,
// and override the calls of interest (`draw`, `draw_instances`).

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kelvane-graphics/frame_buffer.hpp"

namespace kelvane_impl::testing {

class ForwardingFrameBuffer : public kelvane_graphics::GpuFrameBufferTrait {
public:
    explicit ForwardingFrameBuffer(kelvane_graphics::GpuFrameBuffer inner) : inner_(std::move(inner)) {}

    std::span<const kelvane_graphics::Attachment> color_attachments() const override {
        return inner_->color_attachments();
    }
    const std::optional<kelvane_graphics::Attachment>& depth_attachment() const override {
        return inner_->depth_attachment();
    }
    void set_cubemap_face(std::size_t index, kelvane_graphics::CubeMapFace face, std::size_t level) override {
        inner_->set_cubemap_face(index, face, level);
    }
    void blit_to(const kelvane_graphics::GpuFrameBuffer& destination, std::int32_t a, std::int32_t b,
                 std::int32_t c, std::int32_t d, std::int32_t e, std::int32_t f, std::int32_t g,
                 std::int32_t h, bool color, bool depth, bool stencil) override {
        inner_->blit_to(destination, a, b, c, d, e, f, g, h, color, depth, stencil);
    }
    void clear(kelvane_graphics::Viewport viewport, std::optional<kelvane_core::color::Color> color,
               std::optional<float> depth, std::optional<std::int32_t> stencil) override {
        inner_->clear(viewport, color, depth, stencil);
    }
    std::optional<std::vector<std::uint8_t>> read_pixels(kelvane_graphics::ReadTarget target) override {
        return inner_->read_pixels(target);
    }
    std::expected<kelvane_graphics::DrawCallStatistics, kelvane_graphics::FrameworkError> draw(
        const kelvane_graphics::GpuGeometryBuffer& geometry, kelvane_graphics::Viewport viewport,
        const kelvane_graphics::GpuProgram& program, const kelvane_graphics::DrawParameters& parameters,
        std::span<const kelvane_graphics::ResourceBindGroup> groups,
        kelvane_graphics::ElementRange range) override {
        return inner_->draw(geometry, viewport, program, parameters, groups, range);
    }
    std::expected<kelvane_graphics::DrawCallStatistics, kelvane_graphics::FrameworkError> draw_instances(
        std::size_t count, const kelvane_graphics::GpuGeometryBuffer& geometry,
        kelvane_graphics::Viewport viewport, const kelvane_graphics::GpuProgram& program,
        const kelvane_graphics::DrawParameters& parameters,
        std::span<const kelvane_graphics::ResourceBindGroup> groups,
        kelvane_graphics::ElementRange range) override {
        return inner_->draw_instances(count, geometry, viewport, program, parameters, groups, range);
    }

protected:
    kelvane_graphics::GpuFrameBuffer inner_;
};

}  // namespace kelvane_impl::testing
