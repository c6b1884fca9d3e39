#include "kelvane-impl/renderer/dof.hpp"

#include <algorithm>
#include <array>

#include "kelvane-impl/renderer/decal_pass.hpp"
#include "kelvane-impl/renderer/gbuffer.hpp"
#include "kelvane-impl/renderer/post_values.hpp"

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;

namespace {

kg::GpuResult<DofBuffer> make_dof_buffer(kg::GraphicsServer& server, std::string_view name,
                                         std::uint32_t width, std::uint32_t height) {
    auto texture = server.create_2d_render_target(name, kg::PixelKind::R11G11B10F, width, height);
    if (!texture) return std::unexpected(std::move(texture.error()));
    auto framebuffer = server.create_frame_buffer(
        std::nullopt, {kg::Attachment{kg::AttachmentKind::Color, *texture, 0, std::nullopt}});
    if (!framebuffer) return std::unexpected(std::move(framebuffer.error()));
    return DofBuffer{std::move(*framebuffer), std::move(*texture)};
}

}  // namespace

kg::GpuResult<DofFrameBuffers> DofFrameBuffers::create(kg::GraphicsServer& server, std::uint32_t width,
                                                       std::uint32_t height) {
    const std::uint32_t half_width = std::max(1u, width / 2);
    const std::uint32_t half_height = std::max(1u, height / 2);
    auto sharp = make_dof_buffer(server, "DofSharp", width, height);
    if (!sharp) return std::unexpected(std::move(sharp.error()));
    auto half_a = make_dof_buffer(server, "DofHalfA", half_width, half_height);
    if (!half_a) return std::unexpected(std::move(half_a.error()));
    auto half_b = make_dof_buffer(server, "DofHalfB", half_width, half_height);
    if (!half_b) return std::unexpected(std::move(half_b.error()));
    return DofFrameBuffers(std::move(*sharp), std::move(*half_a), std::move(*half_b));
}

kg::Viewport dof::half_viewport(kg::Viewport viewport) {
    const float fw = std::max(float(viewport.size.x), 1.0f);
    const float fh = std::max(float(viewport.size.y), 1.0f);
    return kg::Viewport{viewport.position,
                        {static_cast<std::int32_t>(std::max(fw * 0.5f, 1.0f)),
                         static_cast<std::int32_t>(std::max(fh * 0.5f, 1.0f))}};
}

float dof::max_circle_of_confusion(float strength, std::int32_t height) {
    const float fh = std::max(float(height), 1.0f);
    return std::clamp(strength, 0.0f, 1.0f) * 0.0015f * fh;
}

kg::GpuResult<kg::RenderPassStatistics> dof::render(kg::GraphicsServer& server, const DofView& view,
                                                    DofSettings settings, const DofFrameBuffers& buffers,
                                                    const RendererResources& resources,
                                                    cache::UniformBufferCache& uniform_buffers,
                                                    const kg::GpuTexture& depth_texture,
                                                    const kg::GpuFrameBuffer& scene_frame) {
    const auto scope = server.begin_scope("DepthOfField");
    const std::int32_t w = view.viewport.size.x;
    const std::int32_t h = view.viewport.size.y;
    const float fw = std::max(float(w), 1.0f);
    const float fh = std::max(float(h), 1.0f);
    const float hw = std::max(fw * 0.5f, 1.0f);
    const float hh = std::max(fh * 0.5f, 1.0f);
    const kg::Viewport half = half_viewport(view.viewport);
    const kg::Viewport full_viewport = view.viewport;

    const glm::mat4 inverse_view_projection = inverse_or_zero(view.view_projection);
    const float max_coc = max_circle_of_confusion(settings.strength, h);
    const float start = settings.start;
    const glm::mat4 half_matrix = make_viewport_matrix(static_cast<std::uint32_t>(half.size.x),
                                                       static_cast<std::uint32_t>(half.size.y));
    const glm::mat4 full_matrix = make_viewport_matrix(static_cast<std::uint32_t>(std::max(w, 1)),
                                                       static_cast<std::uint32_t>(std::max(h, 1)));
    const glm::vec2 full_texel(1.0f / fw, 1.0f / fh);
    const glm::vec2 half_texel(1.0f / hw, 1.0f / hh);

    scene_frame->blit_to(buffers.sharp.framebuffer, 0, 0, w, h, 0, 0, w, h, true, false, false);

    kg::RenderPassStatistics statistics;
    // One pass: `sharp` and `blurred` are its two colour inputs.
    const auto pass = [&](const char* name, const kg::GpuFrameBuffer& target, kg::Viewport viewport,
                          const glm::mat4& matrix, const glm::vec2& texel, const kg::GpuTexture& sharp,
                          const kg::GpuTexture& blurred) -> kg::GpuResult<void> {
        const cache::PropertyGroup<5> properties(std::array{
            post::value("worldViewProjection", &matrix), post::value("invViewProj", &inverse_view_projection),
            post::value("sourceTexel", &texel), post::value("maxCoc", &max_coc),
            post::value("dofStart", &start)});
        const cache::RenderMaterial<4> material(
            std::array{post::texture("sceneSharp", sharp, resources.linear_clamp_sampler),
                       post::texture("sceneBlurred", blurred, resources.linear_clamp_sampler),
                       post::texture("depthTexture", depth_texture, resources.nearest_clamp_sampler),
                       post::properties(properties)});
        auto drawn = resources.shaders.depth_of_field.run_pass(cache::ImmutableString(name), target,
                                                               resources.quad, viewport, material,
                                                               uniform_buffers, kg::element_range::Full{});
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        statistics += *drawn;
        return {};
    };
    if (auto done = pass("Downsample", buffers.half_a.framebuffer, half, half_matrix, full_texel,
                         buffers.sharp.texture, buffers.sharp.texture);
        !done)
        return std::unexpected(std::move(done.error()));
    if (auto done = pass("Blur", buffers.half_b.framebuffer, half, half_matrix, half_texel,
                         buffers.half_a.texture, buffers.half_a.texture);
        !done)
        return std::unexpected(std::move(done.error()));
    if (auto done = pass("Composite", scene_frame, full_viewport, full_matrix, half_texel,
                         buffers.sharp.texture, buffers.half_b.texture);
        !done)
        return std::unexpected(std::move(done.error()));
    return statistics;
}

}  // namespace kelvane_impl::renderer
