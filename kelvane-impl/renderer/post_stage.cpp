#include "kelvane-impl/renderer/post_stage.hpp"

#include "kelvane-impl/renderer/dof.hpp"
#include "kelvane-impl/renderer/fxaa.hpp"
#include "kelvane-impl/renderer/hdr/hdr_renderer.hpp"

namespace kelvane_impl::renderer {

namespace {

template <class State>
GpuResult<PerViewStateBox> boxed(GpuResult<State> made) {
    if (!made) return std::unexpected(std::move(made.error()));
    return std::make_unique<State>(std::move(*made));
}

class PostEffectsStage final : public ObserverPostStage {
public:
    GpuResult<PerViewStateBox> make_dof_frame_buffers(GraphicsServer& server, std::uint32_t width,
                                                      std::uint32_t height) override {
        return boxed(DofFrameBuffers::create(server, width, height));
    }
    GpuResult<PerViewStateBox> make_hdr_renderer(std::uint32_t width, std::uint32_t height,
                                                 GraphicsServer& server) override {
        return boxed(hdr::HighDynamicRangeRenderer::create(width, height, server));
    }

    GpuResult<RenderPassStatistics> render_depth_of_field(ViewStageContext& context) override {
        const auto* buffers = dynamic_cast<const DofFrameBuffers*>(context.container.dof_frame_buffers.get());
        if (buffers == nullptr) return RenderPassStatistics{};
        const scene::SceneRenderingOptions& options = *context.scene.rendering_options;
        StageResources& r = context.resources;
        return dof::render(r.server,
                           dof::DofView{context.frame, context.observer.observer_info.view_projection_matrix},
                           dof::DofSettings{options.dof_strength, options.dof_start}, *buffers,
                           r.renderer_resources, r.uniform_buffer_cache,
                           context.container.gbuffer.depth_texture(), context.container.hdr_scene_frame);
    }

    bool smooths(const QualitySettings& settings) const override { return settings.use_fxaa; }

    GpuResult<RenderPassStatistics> render_tone_mapping(ViewStageContext& context,
                                                        const GpuFrameBuffer& target) override {
        const auto* hdr =
            dynamic_cast<const hdr::HighDynamicRangeRenderer*>(context.container.hdr_renderer.get());
        if (hdr == nullptr)
            return std::unexpected(
                FrameworkError::custom("The view's buffers were made without an HDR renderer."));
        StageResources& r = context.resources;
        return hdr->render(hdr::HdrRenderContext{r.server, context.frame,
                                                 context.container.hdr_scene_frame_texture(), target,
                                                 r.uniform_buffer_cache, r.renderer_resources});
    }

    GpuResult<std::optional<RenderPassStatistics>> render_anti_aliasing(
        ViewStageContext& context, const GpuFrameBuffer& target) override {
        StageResources& r = context.resources;
        if (!smooths(r.quality_settings)) return std::optional<RenderPassStatistics>{};
        auto drawn =
            FxaaRenderer::render(r.server, context.frame, context.container.ldr_temp_frame_texture(0), target,
                                 r.uniform_buffer_cache, r.renderer_resources, r.quality_settings.fxaa_high);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        return std::optional<RenderPassStatistics>(*drawn);
    }
};

}  // namespace

std::unique_ptr<ObserverPostStage> post_effects_stage() {
    return std::make_unique<PostEffectsStage>();
}

}  // namespace kelvane_impl::renderer
