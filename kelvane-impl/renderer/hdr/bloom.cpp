#include "kelvane-impl/renderer/hdr/bloom.hpp"

namespace kelvane_impl::renderer::hdr::bloom {

namespace kg = kelvane_graphics;

kg::GpuResult<kg::GpuFrameBuffer> blur::create_framebuffer(kg::GraphicsServer& server, std::uint32_t width,
                                                           std::uint32_t height, std::string_view name) {
    auto texture = server.create_2d_render_target(name, kg::PixelKind::RGB10A2, width, height);
    if (!texture) return std::unexpected(std::move(texture.error()));
    return server.create_frame_buffer(
        std::nullopt, {kg::Attachment{kg::AttachmentKind::Color, std::move(*texture), 0, std::nullopt}});
}

kg::GpuResult<BloomRenderer> BloomRenderer::create(kg::GraphicsServer& server, std::uint32_t width,
                                                   std::uint32_t height) {
    auto horizontal = blur::create_framebuffer(server, width, height, "HBlur");
    if (!horizontal) return std::unexpected(std::move(horizontal.error()));
    auto vertical = blur::create_framebuffer(server, width, height, "VBlur");
    if (!vertical) return std::unexpected(std::move(vertical.error()));
    auto bloom = blur::create_framebuffer(server, width, height, "Bloom");
    if (!bloom) return std::unexpected(std::move(bloom.error()));
    return BloomRenderer{GaussianBlur{std::move(*horizontal), std::move(*vertical)}, std::move(*bloom), width,
                         height};
}

}  // namespace kelvane_impl::renderer::hdr::bloom
