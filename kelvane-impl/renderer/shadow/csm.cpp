#include "kelvane-impl/renderer/shadow/csm.hpp"

#include <string>
#include <variant>

#include "kelvane-impl/renderer/pass_names.hpp"
#include "kelvane-impl/renderer/shadow/cascade.hpp"

namespace kelvane_impl::renderer::shadow {

namespace kg = kelvane_graphics;

GpuTexture CsmCascade::texture() const {
    return frame_buffer->depth_attachment()->texture;
}

GpuResult<CsmRenderer> CsmRenderer::create(kg::GraphicsServer& server, std::size_t size,
                                           ShadowMapPrecision precision) {
    CsmRenderer renderer;
    renderer.size_ = size;
    renderer.precision_ = precision;
    for (CsmCascade& cascade : renderer.cascades_) {
        auto texture =
            server.create_2d_render_target("CsmCascadeTexture", depth_pixel_kind(precision), size, size);
        if (!texture) return std::unexpected(std::move(texture.error()));
        auto frame_buffer = server.create_frame_buffer(
            kg::Attachment{kg::AttachmentKind::Depth, std::move(*texture), 0, std::nullopt}, {});
        if (!frame_buffer) return std::unexpected(std::move(frame_buffer.error()));
        cascade.frame_buffer = std::move(*frame_buffer);
    }
    return renderer;
}

GpuResult<RenderPassStatistics> CsmRenderer::render(const CsmRenderContext& context) {
    const kg::RenderingScope scope = context.server.begin_scope("CascadedShadowMap");
    const auto* directional = std::get_if<bundle::light_source_kind::Directional>(&context.light.kind);
    if (directional == nullptr) return RenderPassStatistics{};
    const auto& options = directional->csm_options;

    const auto [light_y, light_z] = light_axes(context.light.up_vector, context.light.look_vector);
    const ObserverInfo& camera = context.camera.observer_info;
    const std::array<float, 4> splits = split_distances(options.split_options, camera.z_near, camera.z_far);
    const std::uint64_t counter = ++frame_counter_;

    RenderPassStatistics statistics;
    for (std::size_t i = 0; i < cascade_count; ++i) {
        if (!cascade_due(i, drawn_[i], counter, options.far_every)) continue;
        const kg::RenderingScope cascade_scope = context.server.begin_scope("Cascade " + std::to_string(i));

        const float n = splits[i];
        const float f = slice_far(n, splits[i + 1]);
        const glm::mat4 projection = slice_projection(context.camera.projection, n, f, context.frame_size);
        const std::optional<CascadeFit> fit =
            fit_cascade(slice_frustum(projection, camera.view_matrix), light_y, light_z, size_);
        if (!fit) continue;
        // Drawn means drawn: a cascade that could not be fitted stays due.
        drawn_[i] = true;

        CsmCascade& cascade = cascades_[i];
        cascade.view_proj_matrix = fit->projection * fit->view;
        cascade.z_far = f;
        cascade.texel_size = fit->texel_size;
        cascade.frame_buffer->clear(edge_viewport(size_), std::nullopt, 1.0f, std::nullopt);

        ObserverInfo light_view;
        light_view.view_matrix = fit->view;
        light_view.projection_matrix = fit->projection;
        light_view.view_projection_matrix = cascade.view_proj_matrix;
        light_view.observer_position = fit->eye;
        light_view.z_near = n;
        light_view.z_far = f;
        auto drawn = draw_shadow_view(
            context.server, context.graph, context.caches, context.camera.render_mask, context.elapsed_time,
            ShadowView{light_view, DIRECTIONAL_SHADOW_PASS_NAME.get(), cascade.frame_buffer, size_});
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        statistics += *drawn;
    }
    return statistics;
}

}  // namespace kelvane_impl::renderer::shadow
