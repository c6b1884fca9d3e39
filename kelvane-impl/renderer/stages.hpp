#pragma once
// The stages of a view's chain that light and finish its picture, plugged
// into the renderer in two halves: lighting (the scene's sky cache, the
// deferred lighting of the geometry buffer into the HDR frame, the capture
// distances of a probe face) and post (depth of field, tone mapping into
// LDR work frame 0, anti-aliasing into work frame 1). Each half also makes
// its own per-view state for every view's render data, and nothing else in
// the renderer knows what that state is.
//
//   renderer.stages.lighting = std::make_unique<MyLighting>(...);   // the post half stays
//   renderer.stages.post = post_effects_stage();   // post_stage.hpp: the game's post effects
//
// What callers may rely on:
// - Every stage draws over the whole of the view's buffers (0, 0, width,
//   height), whatever the observer's viewport: the view's final copy alone
//   maps the finished picture onto the viewport.
// - `ObserverStages::unlit` are stand-ins a test asks for by name (a
//   renderer starts with the deferred lighting and the post effects). Its lighting
//   draws the geometry buffer's diffuse colour as linear light over the HDR
//   frame where geometry was drawn, its post encodes the HDR frame back to
//   sRGB into work frame 0; sky cache, capture distance, depth of field and
//   anti-aliasing draw nothing, and no per-view state is made. The halves
//   are independent: a real lighting half with the unlit post still ends in
//   an sRGB picture.
// - A stage's error ends the view's frame (and the scene's).

#include <memory>
#include <optional>
#include <span>

#include "kelvane-core/color/color.hpp"
#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/bundle/storage.hpp"
#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/renderer/cache/geometry.hpp"
#include "kelvane-impl/renderer/cache/shader.hpp"
#include "kelvane-impl/renderer/cache/texture.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/observer.hpp"
#include "kelvane-impl/renderer/quality.hpp"
#include "kelvane-impl/renderer/render_data.hpp"
#include "kelvane-impl/renderer/resources.hpp"
#include "kelvane-impl/renderer/stats.hpp"
#include "kelvane-impl/renderer/visibility.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_resource {
class ResourceManager;
}  // namespace kelvane_resource

namespace kelvane_impl::renderer {

using kelvane_graphics::FrameworkError;
using kelvane_graphics::Viewport;

// What the renderer lends a stage for one call.
struct StageResources {
    GraphicsServer& server;
    const RendererResources& renderer_resources;
    cache::ShaderCache& shader_cache;
    cache::TextureCache& texture_cache;
    cache::GeometryCache& geometry_cache;
    cache::UniformBufferCache& uniform_buffer_cache;
    cache::UniformMemoryAllocator& uniform_memory_allocator;
    const kelvane_resource::ResourceManager& resource_manager;
    const QualitySettings& quality_settings;
    cache::DynamicSurfaceCache& dynamic_surface_cache;
};

// One view of a scene, as a stage of its chain sees it.
struct ViewStageContext {
    StageResources& resources;
    scene::Scene& scene;
    const Observer& observer;
    RenderDataContainer& container;
    const bundle::RenderDataBundleStorage& bundle_storage;
    float elapsed_time = 0.0f;  // s, the engine's
    float dt = 0.0f;            // s since the renderer's previous frame
    // The whole container: (0, 0, width, height).
    Viewport frame;
    // What the observer learnt of the lights' visibility; none: no light is
    // skipped as hidden.
    ObserverVisibilityCache* visibility = nullptr;
};

struct LightingOutcome {
    LightingStatistics lighting;
    RenderPassStatistics passes;
};

class ObserverLightingStage {
public:
    virtual ~ObserverLightingStage() = default;

    // Per-view state, made with every view's render data.
    virtual GpuResult<PerViewStateBox> make_irradiance_convolution(GraphicsServer& server) = 0;
    virtual GpuResult<PerViewStateBox> make_ssao_renderer(GraphicsServer& server, std::uint32_t width,
                                                          std::uint32_t height, float radius) = 0;

    // Once per scene frame before anything of it is drawn: what the stage
    // keeps for one frame only is dropped.
    virtual void begin_scene_frame() {}
    // A cube was drawn into again (a probe's capture): convolutions made of
    // it before are out of date.
    virtual void cube_redrawn(const kelvane_graphics::GpuTexture&) {}
    // Once per scene frame before any view: the scene's sky cache into its
    // target (kept per scene; made, remade or dropped here).
    virtual GpuResult<RenderPassStatistics> render_sky_cache(StageResources& resources, scene::Scene& scene,
                                                             PerViewStateBox& sky_cache_target) = 0;
    // The geometry buffer lit into the HDR frame, with the ambient colour and
    // environment source the view is lit with.
    virtual GpuResult<LightingOutcome> render_lighting(
        ViewStageContext& context, kelvane_core::color::Color ambient_lighting_color,
        scene::EnvironmentLightingSource environment_lighting_source) = 0;
    // A probe face's capture distances into its final frame.
    virtual GpuResult<RenderPassStatistics> render_capture_distance(ViewStageContext& context) = 0;
    // The quality settings were replaced: the stage brings its renderers
    // (shadow maps) and every view's state in line. The first failure is
    // returned; what came before it stays changed.
    virtual std::expected<void, FrameworkError> apply_quality_settings(
        GraphicsServer& server, const QualitySettings& settings,
        std::span<RenderDataContainer* const> views) = 0;

protected:
    ObserverLightingStage() = default;
    ObserverLightingStage(const ObserverLightingStage&) = default;
    ObserverLightingStage& operator=(const ObserverLightingStage&) = default;
};

class ObserverPostStage {
public:
    virtual ~ObserverPostStage() = default;

    virtual GpuResult<PerViewStateBox> make_dof_frame_buffers(GraphicsServer& server, std::uint32_t width,
                                                              std::uint32_t height) = 0;
    virtual GpuResult<PerViewStateBox> make_hdr_renderer(std::uint32_t width, std::uint32_t height,
                                                         GraphicsServer& server) = 0;

    // The HDR frame blurred by depth (the frame has decided it is due).
    virtual GpuResult<RenderPassStatistics> render_depth_of_field(ViewStageContext& context) = 0;
    // Whether `render_anti_aliasing` draws anything under these settings.
    virtual bool smooths(const QualitySettings& settings) const = 0;
    // The HDR frame into `target`: LDR work frame 0, or the view's final
    // frame when nothing is drawn after it.
    virtual GpuResult<RenderPassStatistics> render_tone_mapping(ViewStageContext& context,
                                                                const GpuFrameBuffer& target) = 0;
    // Work frame 0 smoothed into `target` (work frame 1, or the view's final
    // frame); none when the stage drew nothing, and work frame 0 is then the
    // finished picture.
    virtual GpuResult<std::optional<RenderPassStatistics>> render_anti_aliasing(
        ViewStageContext& context, const GpuFrameBuffer& target) = 0;

protected:
    ObserverPostStage() = default;
    ObserverPostStage(const ObserverPostStage&) = default;
    ObserverPostStage& operator=(const ObserverPostStage&) = default;
};

// Both halves; also what makes every view's per-view state, each member by
// the half it belongs to.
class ObserverStages final : public PerViewStateFactory {
public:
    ObserverStages(std::unique_ptr<ObserverLightingStage> lighting, std::unique_ptr<ObserverPostStage> post)
        : lighting(std::move(lighting)), post(std::move(post)) {}

    // The unlit stand-ins (header comment).
    static GpuResult<ObserverStages> unlit(GraphicsServer& server);

    GpuResult<PerViewStateBox> make_dof_frame_buffers(GraphicsServer& server, std::uint32_t width,
                                                      std::uint32_t height) override {
        return post->make_dof_frame_buffers(server, width, height);
    }
    GpuResult<PerViewStateBox> make_irradiance_convolution(GraphicsServer& server) override {
        return lighting->make_irradiance_convolution(server);
    }
    GpuResult<PerViewStateBox> make_ssao_renderer(GraphicsServer& server, std::uint32_t width,
                                                  std::uint32_t height, float radius) override {
        return lighting->make_ssao_renderer(server, width, height, radius);
    }
    GpuResult<PerViewStateBox> make_hdr_renderer(std::uint32_t width, std::uint32_t height,
                                                 GraphicsServer& server) override {
        return post->make_hdr_renderer(width, height, server);
    }

    std::unique_ptr<ObserverLightingStage> lighting;
    std::unique_ptr<ObserverPostStage> post;
};

}  // namespace kelvane_impl::renderer
