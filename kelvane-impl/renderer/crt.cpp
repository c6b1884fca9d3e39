#include "kelvane-impl/renderer/crt.hpp"

#include <algorithm>
#include <array>

#include "kelvane-impl/renderer/gbuffer.hpp"
#include "kelvane-impl/renderer/post_values.hpp"

namespace kelvane_impl::renderer::crt {

namespace kg = kelvane_graphics;

kg::GpuResult<kg::GpuFrameBuffer> screen_buffer(kg::GraphicsServer& server, std::uint32_t width,
                                                std::uint32_t height) {
    const std::size_t w = std::max(width, 1u);
    const std::size_t h = std::max(height, 1u);
    auto color = server.create_texture(kg::GpuTextureDescriptor{.name = "CrtScreen",
                                                                .kind = kg::texture_kind::Rectangle{w, h},
                                                                .pixel_kind = kg::PixelKind::RGBA8,
                                                                .mip_count = 1,
                                                                .data = std::nullopt,
                                                                .base_level = 0,
                                                                .max_level = 1000});
    if (!color) return std::unexpected(std::move(color.error()));
    auto depth_stencil = server.create_2d_render_target("CrtScreenDepthStencil", kg::PixelKind::D24S8, w, h);
    if (!depth_stencil) return std::unexpected(std::move(depth_stencil.error()));
    return server.create_frame_buffer(
        kg::Attachment{kg::AttachmentKind::DepthStencil, std::move(*depth_stencil), 0, std::nullopt},
        {kg::Attachment{kg::AttachmentKind::Color, std::move(*color), 0, std::nullopt}});
}

kg::GpuResult<kg::RenderPassStatistics> render(kg::GraphicsServer& server, kg::Viewport viewport,
                                               const CrtSettings& settings, float seconds,
                                               const kg::GpuFrameBuffer& source,
                                               const kg::GpuFrameBuffer& target,
                                               const RendererResources& resources,
                                               cache::UniformBufferCache& uniform_buffers) {
    const auto scope = server.begin_scope("CRT");
    const std::uint32_t w = static_cast<std::uint32_t>(std::max(viewport.size.x, 1));
    const std::uint32_t h = static_cast<std::uint32_t>(std::max(viewport.size.y, 1));
    const glm::mat4 matrix = make_viewport_matrix(w, h);
    const glm::vec4 crt(settings.strength, seconds, float(w), float(h));
    const glm::vec4 shape(settings.curve, settings.scanlines, settings.lines, settings.grille);
    const glm::vec4 light(settings.glow, settings.fringe, settings.vignette, settings.roll);
    const glm::vec4 extra(settings.vignette_size, settings.black_level, 0.0f, 0.0f);
    const cache::PropertyGroup<5> properties(std::array{
        post::value("worldViewProjection", &matrix), post::value("crt", &crt),
        post::value("crtShape", &shape), post::value("crtLight", &light), post::value("crtExtra", &extra)});
    if (source->color_attachments().empty())
        return std::unexpected(kg::FrameworkError::custom("The CRT screen buffer has no colour attachment."));
    const cache::RenderMaterial<2> material(
        std::array{post::texture("screenTexture", source->color_attachments()[0].texture,
                                 resources.nearest_clamp_sampler),
                   post::properties(properties)});
    auto drawn =
        resources.shaders.crt.run_pass(cache::ImmutableString("Primary"), target, resources.quad, viewport,
                                       material, uniform_buffers, kg::element_range::Full{});
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    kg::RenderPassStatistics statistics;
    statistics += *drawn;
    return statistics;
}

}  // namespace kelvane_impl::renderer::crt
