#include "kelvane-impl/renderer/occlusion/optimizer.hpp"

namespace kelvane_impl::renderer::occlusion {

namespace kg = kelvane_graphics;

kg::GpuResult<VisibilityBufferOptimizer> VisibilityBufferOptimizer::create(kg::GraphicsServer& server,
                                                                           std::size_t tiles_across,
                                                                           std::size_t tiles_down) {
    auto texture = server.create_2d_render_target("OptimizedVisibilityTexture", kg::PixelKind::R32UI,
                                                  tiles_across, tiles_down);
    if (!texture) return std::unexpected(std::move(texture.error()));
    auto frame_buffer = server.create_frame_buffer(
        std::nullopt, {kg::Attachment{kg::AttachmentKind::Color, std::move(*texture), 0, std::nullopt}});
    if (!frame_buffer) return std::unexpected(std::move(frame_buffer.error()));
    auto read_buffer = server.create_async_read_buffer("OcclusionReadBuffer", 4, tiles_across * tiles_down);
    if (!read_buffer) return std::unexpected(std::move(read_buffer.error()));
    return VisibilityBufferOptimizer{std::move(*frame_buffer), std::move(*read_buffer), tiles_across,
                                     tiles_down};
}

}  // namespace kelvane_impl::renderer::occlusion
