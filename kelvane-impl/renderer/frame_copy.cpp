#include "kelvane-impl/renderer/frame_copy.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include "kelvane-impl/renderer/gbuffer.hpp"

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;

kg::GpuResult<kg::DrawCallStatistics> blit_sampled(const kg::GpuFrameBuffer& target,
                                                   const kg::GpuTexture& texture, kg::Viewport viewport,
                                                   const cache::RenderPassContainer& blit_shader,
                                                   const kg::GpuGeometryBuffer& quad,
                                                   const kg::GpuSampler& sampler,
                                                   cache::UniformBufferCache& uniform_buffers) {
    const glm::mat4 matrix = make_viewport_matrix(static_cast<std::uint32_t>(std::max(viewport.size.x, 1)),
                                                  static_cast<std::uint32_t>(std::max(viewport.size.y, 1)));
    const cache::PropertyGroup<1> properties(std::array{cache::NamedValue<cache::MaterialPropertyRef>{
        cache::ImmutableString("worldViewProjection"), {&matrix}}});
    const cache::RenderMaterial<2> material(std::array{
        cache::NamedValue<cache::GpuResourceBinding>{cache::ImmutableString("diffuseTexture"),
                                                     cache::GpuResourceBinding::texture(texture, sampler)},
        cache::NamedValue<cache::GpuResourceBinding>{cache::ImmutableString("properties"),
                                                     cache::GpuResourceBinding::property_group(properties)}});
    return blit_shader.run_pass(cache::ImmutableString("Primary"), target, quad, viewport, material,
                                uniform_buffers, kg::element_range::Full{});
}

const kg::GpuSampler& copy_sampler(const RendererResources& resources, const kg::GpuTexture& texture,
                                   kg::Viewport viewport) {
    const kg::GpuTextureKind kind = texture->kind();
    const auto* rectangle = std::get_if<kg::texture_kind::Rectangle>(&kind);
    const bool texel_for_texel = rectangle != nullptr && viewport.size.x >= 0 && viewport.size.y >= 0 &&
                                 std::size_t(viewport.size.x) == rectangle->width &&
                                 std::size_t(viewport.size.y) == rectangle->height;
    return texel_for_texel ? resources.nearest_clamp_sampler : resources.linear_clamp_sampler;
}

kg::GpuResult<CapturedFrame> read_frame(kg::GraphicsServer& server, const kg::GpuFrameBuffer& source,
                                        glm::uvec2 frame_size) {
    const std::uint32_t width = std::max(frame_size.x, 1u);
    const std::uint32_t height = std::max(frame_size.y, 1u);
    auto texture = server.create_2d_render_target("CrtCopy", kg::PixelKind::RGBA8, width, height);
    if (!texture) return std::unexpected(std::move(texture.error()));
    auto copy = server.create_frame_buffer(
        std::nullopt, {kg::Attachment{kg::AttachmentKind::Color, *texture, 0, std::nullopt}});
    if (!copy) return std::unexpected(std::move(copy.error()));
    const auto w = static_cast<std::int32_t>(std::min<std::uint32_t>(width, INT32_MAX));
    const auto h = static_cast<std::int32_t>(std::min<std::uint32_t>(height, INT32_MAX));
    source->blit_to(*copy, 0, 0, w, h, 0, 0, w, h, true, false, false);
    return CapturedFrame{(*copy)->read_pixels(kg::ReadTarget::color(0)), width, height};
}

}  // namespace kelvane_impl::renderer
