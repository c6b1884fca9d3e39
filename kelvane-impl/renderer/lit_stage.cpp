#include "kelvane-impl/renderer/lit_stage.hpp"

#include <cmath>
#include <utility>

#include "kelvane-impl/renderer/capture_distance.hpp"
#include "kelvane-impl/renderer/convolution.hpp"
#include "kelvane-impl/renderer/sky_cache.hpp"
#include "kelvane-impl/renderer/ssao/ssao_renderer.hpp"

namespace kelvane_impl::renderer {

namespace {

class DeferredLighting final : public ObserverLightingStage {
public:
    explicit DeferredLighting(DeferredLightRenderer renderer) : renderer(std::move(renderer)) {}

    GpuResult<PerViewStateBox> make_irradiance_convolution(GraphicsServer& server) override {
        auto made = EnvironmentMapIrradianceConvolution::create(server);
        if (!made) return std::unexpected(std::move(made.error()));
        return std::make_unique<EnvironmentMapIrradianceConvolution>(std::move(*made));
    }

    GpuResult<PerViewStateBox> make_ssao_renderer(GraphicsServer& server, std::uint32_t width,
                                                  std::uint32_t height, float radius) override {
        auto made = ssao::ScreenSpaceAmbientOcclusionRenderer::create(server, width, height);
        if (!made) return std::unexpected(std::move(made.error()));
        made->set_radius(radius);
        return std::make_unique<ssao::ScreenSpaceAmbientOcclusionRenderer>(std::move(*made));
    }

    void begin_scene_frame() override { renderer.begin_scene_frame(); }
    void cube_redrawn(const kelvane_graphics::GpuTexture& cube) override { renderer.cube_redrawn(cube); }

    GpuResult<RenderPassStatistics> render_sky_cache(StageResources& resources, scene::Scene& scene,
                                                     PerViewStateBox& sky_cache_target) override {
        if (!scene.sky_cache) return RenderPassStatistics{};
        return sky_cache::render(
            {resources.server, resources.texture_cache, resources.geometry_cache, resources.shader_cache,
             resources.uniform_memory_allocator, resources.renderer_resources, resources.resource_manager},
            *scene.sky_cache, sky_cache_target);
    }

    GpuResult<LightingOutcome> render_lighting(
        ViewStageContext& context, kelvane_core::color::Color ambient_lighting_color,
        scene::EnvironmentLightingSource environment_lighting_source) override {
        StageResources& r = context.resources;
        auto lit = renderer.render(DeferredLightingContext{
            r.server, context.scene, context.observer, context.container, context.bundle_storage,
            r.quality_settings, r.texture_cache, r.geometry_cache, r.shader_cache, r.uniform_buffer_cache,
            r.uniform_memory_allocator, r.dynamic_surface_cache, context.visibility, r.renderer_resources,
            r.resource_manager, context.elapsed_time, ambient_lighting_color, environment_lighting_source});
        if (!lit) return std::unexpected(std::move(lit.error()));
        return LightingOutcome{lit->lighting, lit->passes};
    }

    GpuResult<RenderPassStatistics> render_capture_distance(ViewStageContext& context) override {
        return capture_distance::render(
            context.resources.server, context.observer, context.container.gbuffer.depth_texture(),
            context.container.ldr_scene_frame, context.resources.renderer_resources,
            context.resources.uniform_buffer_cache);
    }

    std::expected<void, FrameworkError> apply_quality_settings(
        GraphicsServer& server, const QualitySettings& settings,
        std::span<RenderDataContainer* const> views) override {
        for (RenderDataContainer* view : views) {
            if (auto* ssao =
                    dynamic_cast<ssao::ScreenSpaceAmbientOcclusionRenderer*>(view->ssao_renderer.get()))
                ssao->set_radius(std::fabs(settings.ssao_radius));
        }
        return renderer.apply_quality_settings(server, settings);
    }

    DeferredLightRenderer renderer;
};

}  // namespace

GpuResult<std::unique_ptr<ObserverLightingStage>> deferred_lighting_stage(GraphicsServer& server,
                                                                          const QualitySettings& quality) {
    auto renderer = DeferredLightRenderer::create(server, quality);
    if (!renderer) return std::unexpected(std::move(renderer.error()));
    return std::make_unique<DeferredLighting>(std::move(*renderer));
}

DeferredLightRenderer* deferred_light_renderer_of(ObserverLightingStage& stage) {
    auto* lit = dynamic_cast<DeferredLighting*>(&stage);
    return lit != nullptr ? &lit->renderer : nullptr;
}

}  // namespace kelvane_impl::renderer
