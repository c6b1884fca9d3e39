#include "kelvane-impl/renderer/hdr/hdr_renderer.hpp"

#include <algorithm>

#include "kelvane-impl/renderer/gbuffer.hpp"
#include "kelvane-impl/renderer/post_values.hpp"

namespace kelvane_impl::renderer::hdr {

namespace kg = kelvane_graphics;

kg::GpuResult<LumBuffer> LumBuffer::create(kg::GraphicsServer& server, std::uint32_t size) {
    auto texture = server.create_2d_render_target("LuminanceTexture", kg::PixelKind::R32F, size, size);
    if (!texture) return std::unexpected(std::move(texture.error()));
    auto framebuffer = server.create_frame_buffer(
        std::nullopt, {kg::Attachment{kg::AttachmentKind::Color, std::move(*texture), 0, std::nullopt}});
    if (!framebuffer) return std::unexpected(std::move(framebuffer.error()));
    return LumBuffer{std::move(*framebuffer), size};
}

kg::GpuResult<HighDynamicRangeRenderer> HighDynamicRangeRenderer::create(std::uint32_t width,
                                                                         std::uint32_t height,
                                                                         kg::GraphicsServer& server) {
    std::array<LumBuffer, 7> chain;
    for (std::size_t level = 0; level < chain.size(); ++level) {
        auto made = LumBuffer::create(server, 64u >> level);
        if (!made) return std::unexpected(std::move(made.error()));
        chain[level] = std::move(*made);
    }
    auto current = LumBuffer::create(server, 1);
    if (!current) return std::unexpected(std::move(current.error()));
    auto next = LumBuffer::create(server, 1);
    if (!next) return std::unexpected(std::move(next.error()));

    const std::array<std::uint8_t, 3> black{0, 0, 0};
    auto lut = server.create_texture(kg::GpuTextureDescriptor{.name = "StubHdrLut",
                                                              .kind = kg::texture_kind::Volume{1, 1, 1},
                                                              .pixel_kind = kg::PixelKind::RGB8,
                                                              .mip_count = 1,
                                                              .data = std::span<const std::uint8_t>(black),
                                                              .base_level = 0,
                                                              .max_level = 1000});
    if (!lut) return std::unexpected(std::move(lut.error()));
    auto bloom = bloom::BloomRenderer::create(server, width, height);
    if (!bloom) return std::unexpected(std::move(bloom.error()));
    return HighDynamicRangeRenderer(std::move(chain),
                                    AdaptationChain{std::move(*current), std::move(*next), false},
                                    std::move(*lut), std::move(*bloom));
}

kg::GpuResult<kg::RenderPassStatistics> HighDynamicRangeRenderer::render(
    const HdrRenderContext& context) const {
    const auto hdr_scope = context.server.begin_scope("HDR");
    const auto tone_map_scope = context.server.begin_scope("ToneMap");
    const glm::mat4 matrix =
        make_viewport_matrix(static_cast<std::uint32_t>(std::max(context.viewport.size.x, 1)),
                             static_cast<std::uint32_t>(std::max(context.viewport.size.y, 1)));
    const cache::PropertyGroup<3> properties(std::array{post::value("worldViewProjection", &matrix),
                                                        post::value("worldSaturation", &context.saturation),
                                                        post::value("worldBrightness", &context.brightness)});
    const cache::RenderMaterial<2> material(std::array{
        post::texture("hdrSampler", context.hdr_scene_frame, context.resources.nearest_clamp_sampler),
        post::properties(properties)});
    auto drawn = context.resources.shaders.hdr_map.run_pass(
        cache::ImmutableString("Primary"), context.target, context.resources.quad, context.viewport, material,
        context.uniform_buffers, kg::element_range::Full{});
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    kg::RenderPassStatistics statistics;
    statistics += *drawn;
    return statistics;
}

}  // namespace kelvane_impl::renderer::hdr
