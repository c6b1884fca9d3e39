#include "kelvane-impl/renderer/stages.hpp"

#include <utility>

#include "kelvane-impl/renderer/unlit.hpp"

namespace kelvane_impl::renderer {

namespace {

// Shared by both halves: one compiled "Unlit" shader.
using SharedUnlitShader = std::shared_ptr<const cache::RenderPassContainer>;

RenderPassStatistics one_draw(kelvane_graphics::DrawCallStatistics draw) {
    RenderPassStatistics statistics;
    statistics += draw;
    return statistics;
}

class UnlitLighting final : public ObserverLightingStage {
public:
    explicit UnlitLighting(SharedUnlitShader shader) : shader_(std::move(shader)) {}

    GpuResult<PerViewStateBox> make_irradiance_convolution(GraphicsServer&) override { return nullptr; }
    GpuResult<PerViewStateBox> make_ssao_renderer(GraphicsServer&, std::uint32_t, std::uint32_t,
                                                  float) override {
        return nullptr;
    }
    GpuResult<RenderPassStatistics> render_sky_cache(StageResources&, scene::Scene&,
                                                     PerViewStateBox&) override {
        return RenderPassStatistics{};
    }
    GpuResult<LightingOutcome> render_lighting(ViewStageContext& context, kelvane_core::color::Color,
                                               scene::EnvironmentLightingSource) override {
        auto drawn = unlit::linearise(
            *shader_, context.resources.renderer_resources, context.resources.uniform_buffer_cache,
            context.container.gbuffer.diffuse_texture(), context.container.hdr_scene_frame, context.frame);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        return LightingOutcome{LightingStatistics{}, one_draw(*drawn)};
    }
    GpuResult<RenderPassStatistics> render_capture_distance(ViewStageContext&) override {
        return RenderPassStatistics{};
    }
    std::expected<void, FrameworkError> apply_quality_settings(
        GraphicsServer&, const QualitySettings&, std::span<RenderDataContainer* const>) override {
        return {};
    }

private:
    SharedUnlitShader shader_;
};

class UnlitPost final : public ObserverPostStage {
public:
    explicit UnlitPost(SharedUnlitShader shader) : shader_(std::move(shader)) {}

    GpuResult<PerViewStateBox> make_dof_frame_buffers(GraphicsServer&, std::uint32_t,
                                                      std::uint32_t) override {
        return nullptr;
    }
    GpuResult<PerViewStateBox> make_hdr_renderer(std::uint32_t, std::uint32_t, GraphicsServer&) override {
        return nullptr;
    }
    GpuResult<RenderPassStatistics> render_depth_of_field(ViewStageContext&) override {
        return RenderPassStatistics{};
    }
    bool smooths(const QualitySettings&) const override { return false; }
    GpuResult<RenderPassStatistics> render_tone_mapping(ViewStageContext& context,
                                                        const GpuFrameBuffer& target) override {
        auto drawn = unlit::encode(*shader_, context.resources.renderer_resources,
                                   context.resources.uniform_buffer_cache,
                                   context.container.hdr_scene_frame_texture(), target, context.frame);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        return one_draw(*drawn);
    }
    GpuResult<std::optional<RenderPassStatistics>> render_anti_aliasing(ViewStageContext&,
                                                                        const GpuFrameBuffer&) override {
        return std::optional<RenderPassStatistics>{};
    }

private:
    SharedUnlitShader shader_;
};

}  // namespace

GpuResult<ObserverStages> ObserverStages::unlit(GraphicsServer& server) {
    auto shader = unlit::create_shader(server);
    if (!shader) return std::unexpected(std::move(shader.error()));
    const auto shared = std::make_shared<const cache::RenderPassContainer>(std::move(*shader));
    auto lighting = std::make_unique<UnlitLighting>(shared);
    auto post = std::make_unique<UnlitPost>(shared);
    return ObserverStages(std::move(lighting), std::move(post));
}

}  // namespace kelvane_impl::renderer
