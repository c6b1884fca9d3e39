#include "kelvane-impl/renderer/shadow/spot.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-impl/renderer/pass_names.hpp"

namespace kelvane_impl::renderer::shadow {

namespace kg = kelvane_graphics;

GpuResult<SpotShadowMapRenderer> SpotShadowMapRenderer::create(kg::GraphicsServer& server, std::size_t size,
                                                               ShadowMapPrecision precision) {
    SpotShadowMapRenderer renderer;
    renderer.size_ = size;
    renderer.precision_ = precision;
    for (std::size_t level = 0; level < level_count; ++level) {
        const std::size_t edge = level_edge(size, level);
        auto texture =
            server.create_2d_render_target("SpotShadowMapCascade", depth_pixel_kind(precision), edge, edge);
        if (!texture) return std::unexpected(std::move(texture.error()));
        auto frame_buffer = server.create_frame_buffer(
            kg::Attachment{kg::AttachmentKind::Depth, std::move(*texture), 0, std::nullopt}, {});
        if (!frame_buffer) return std::unexpected(std::move(frame_buffer.error()));
        renderer.cascades_[level] = std::move(*frame_buffer);
    }
    return renderer;
}

GpuTexture SpotShadowMapRenderer::cascade_texture(std::size_t level) const {
    if (level >= level_count)
        common::panic(fmt::format("a spot shadow map has levels 0 to 2, and level {} was asked for", level));
    return cascades_[level]->depth_attachment()->texture;
}

GpuResult<RenderPassStatistics> SpotShadowMapRenderer::render(const SpotShadowRenderContext& context) {
    const kg::RenderingScope scope = context.server.begin_scope("SpotShadowMap");
    if (!reach_makes_a_map(context.z_far)) return RenderPassStatistics{};
    if (context.level >= level_count)
        common::panic(
            fmt::format("a spot shadow map has levels 0 to 2, and level {} was asked for", context.level));
    const std::size_t edge = level_edge(size_, context.level);
    const GpuFrameBuffer& target = cascades_[context.level];
    target->clear(edge_viewport(edge), std::nullopt, 1.0f, std::nullopt);

    ObserverInfo light_view;
    light_view.view_matrix = context.light_view_matrix;
    light_view.projection_matrix = context.light_projection_matrix;
    light_view.view_projection_matrix = context.light_projection_matrix * context.light_view_matrix;
    light_view.observer_position = context.light_position;
    light_view.z_near = shadow_z_near;
    light_view.z_far = context.z_far;
    return draw_shadow_view(context.server, context.graph, context.caches, context.render_mask,
                            context.elapsed_time,
                            ShadowView{light_view, SPOT_SHADOW_PASS_NAME.get(), target, edge});
}

}  // namespace kelvane_impl::renderer::shadow
