#pragma once
// The renderer's deferred lighting: turns one view's filled geometry buffer
// into its lit HDR frame. It keeps, for the renderer's life, the shadow-map
// renderers every light of every view shares (brought in line with the
// quality settings when the player changes them), the volumes lights are
// marked with, the sky box and the light-shaft renderer.
//
//   auto lighting = DeferredLightRenderer::create(server, quality);
//   auto [passes, lights] = *lighting->render({server, scene, observer, container, storage, ...});
//   quality.spot_shadow_map_size = 512;
//   if (auto changed = lighting->apply_quality_settings(server, quality); !changed) ...
//
// What callers may rely on:
// - `create` makes the spot, the point and the cascaded shadow renderer in
//   that order, from the settings' sizes and precisions, then the marker
//   sphere and cone, the sky box volume and the light-shaft renderer; the
//   first failure comes back.
// - `apply_quality_settings` re-creates a shadow renderer only when its size
//   or precision differs from the settings', in the order spot, point,
//   cascades; the others keep their maps. The first failure comes back at
//   once: the renderer that failed and the ones after it keep their old
//   size.
// - `render` draws into the view's HDR frame over (0, 0, W, H) of its
//   geometry buffer, in this order: ambient occlusion (when `use_ssao`, and
//   only for a camera: a probe face binds the white dummy), the
//   sky box, the environment and probe convolutions that are due, the sun's
//   cascades, the ambient pass, then every light of the bundle storage in
//   list order (culled, scissored, occlusion-tested when light occlusion
//   culling is on, shadowed, drawn, scattered). It gives every draw's
//   statistics and the lights and maps it drew, or the first error (what
//   was drawn stays drawn).
// - The observer's environment is convolved once per change of its texture
//   or when the view's render data asks for it; an HDRI probe once per
//   loaded texture data, once even when both slots name it. A view that
//   wants a cube convolved which another view of the same scene frame has
//   already convolved at that size takes those convolutions rather than
//   drawing its own: the cube cannot have changed in between, and the
//   first frame of a scene has every probe face and the camera wanting the
//   sky's. The sky box's cube, which is made from its faces' texels and
//   never drawn into, is kept convolved for as long as its GPU copy lives:
//   a view of any scene lit by that copy for the first time takes those
//   convolutions (a view that asks for its convolutions again has its own
//   drawn). A view never draws into convolutions another view holds. A view
//   keeps the convolutions of every cube it was lit by: coming back to a
//   cube whose content is unchanged (not due, not redrawn since) takes
//   them again instead of convolving it once more.
// - `sun_shadow` is reset at the start of every render and filled by the
//   directional light passes; the last one drawn wins.
// - `REFLECTION_SHADE` is the share of its reflection a surface keeps out of
//   the sun; the game sets it before each frame.

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "kelvane-core/color/color.hpp"
#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/bundle/storage.hpp"
#include "kelvane-impl/renderer/bundle/uniform_blocks.hpp"
#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/renderer/cache/geometry.hpp"
#include "kelvane-impl/renderer/cache/shader.hpp"
#include "kelvane-impl/renderer/cache/texture.hpp"
#include "kelvane-impl/renderer/cache/uniform.hpp"
#include "kelvane-impl/renderer/convolution.hpp"
#include "kelvane-impl/renderer/light_volume.hpp"
#include "kelvane-impl/renderer/observer.hpp"
#include "kelvane-impl/renderer/quality.hpp"
#include "kelvane-impl/renderer/render_data.hpp"
#include "kelvane-impl/renderer/resources.hpp"
#include "kelvane-impl/renderer/shadow/csm.hpp"
#include "kelvane-impl/renderer/shadow/point.hpp"
#include "kelvane-impl/renderer/shadow/spot.hpp"
#include "kelvane-impl/renderer/stats.hpp"
#include "kelvane-impl/renderer/visibility.hpp"
#include "kelvane-impl/scene/environment_lighting_source.hpp"
#include "kelvane-impl/scene/scene/scene.hpp"

namespace kelvane_impl::renderer {

// The share of its reflection a surface keeps where the sun does not reach
// it; written by the game's frame code before rendering.
extern std::atomic<float> REFLECTION_SHADE;

// Everything one view's lighting borrows.
struct DeferredLightingContext {
    kelvane_graphics::GraphicsServer& server;
    scene::Scene& scene;
    const Observer& observer;
    // The view's buffers: its geometry buffer, HDR frame (the target), SSAO
    // renderer and the environment state kept between frames.
    RenderDataContainer& view;
    const bundle::RenderDataBundleStorage& render_data;
    const QualitySettings& quality;
    cache::TextureCache& texture_cache;
    cache::GeometryCache& geometry_cache;
    cache::ShaderCache& shader_cache;
    cache::UniformBufferCache& uniform_buffers;
    cache::UniformMemoryAllocator& uniform_memory_allocator;
    cache::DynamicSurfaceCache& dynamic_surfaces;
    // The observer's visibility entry; none: lights are never skipped by
    // the occlusion test.
    ObserverVisibilityCache* visibility = nullptr;
    const RendererResources& resources;
    const kelvane_resource::ResourceManager& resource_manager;
    float elapsed_time = 0.0f;  // s
    kelvane_core::color::Color ambient_color{0, 0, 0, 255};
    scene::EnvironmentLightingSource environment_lighting_source = scene::EnvironmentLightingSource::SkyBox;
};

struct DeferredLightingOutcome {
    RenderPassStatistics passes;
    LightingStatistics lighting;
};

class DeferredLightRenderer {
public:
    static kelvane_graphics::GpuResult<DeferredLightRenderer> create(kelvane_graphics::GraphicsServer& server,
                                                                     const QualitySettings& quality);

    std::expected<void, kelvane_graphics::FrameworkError> apply_quality_settings(
        kelvane_graphics::GraphicsServer& server, const QualitySettings& quality);

    kelvane_graphics::GpuResult<DeferredLightingOutcome> render(const DeferredLightingContext& context);
    // A new scene frame: the convolutions drawn in the last one are no
    // longer shared (a probe's cube or the sky cache may have changed).
    void begin_scene_frame() { drawn_this_frame.clear(); }
    // A cube was drawn into again: its convolutions kept by any view are
    // out of date.
    void cube_redrawn(const kelvane_graphics::GpuTexture& cube);
    // How often the cube was drawn into again, as far as this renderer was
    // told (0: never).
    std::uint64_t redraws_of(const kelvane_graphics::GpuTexture& cube) const;

    shadow::SpotShadowMapRenderer spot_shadow_renderer;
    shadow::PointShadowMapRenderer point_shadow_renderer;
    shadow::CsmRenderer csm_renderer;
    kelvane_graphics::GpuGeometryBuffer sphere_volume;  // "Sphere": radius 1
    kelvane_graphics::GpuGeometryBuffer cone_volume;  // "Cone": apex at the origin, base radius 0.5 at y = −1
    kelvane_graphics::GpuGeometryBuffer sky_box_volume;  // "SkyBox": the unit cube
    LightVolumeRenderer light_volumes;
    // What the directional light passes of the last render published for
    // the view's forward pass; none when no directional light was drawn.
    std::optional<bundle::CascadedShadowData> sun_shadow;

    // An environment's convolutions drawn in this scene frame, with the
    // cube they were drawn from (held weakly: a cube's identity is its
    // allocation, which a later one must not take over).
    struct DrawnConvolution {
        std::weak_ptr<kelvane_graphics::GpuTextureTrait> source;
        EnvironmentMapSpecularConvolution specular;
        EnvironmentMapIrradianceConvolution irradiance;
    };
    std::vector<DrawnConvolution> drawn_this_frame;
    // The first convolutions drawn of each sky box cube, kept while their
    // cube lives (every scene that shares the engine's built-in sky box
    // shares its cube).
    std::vector<DrawnConvolution> sky_box_convolutions;

    // The cubes drawn into again, each with its count of redraws (held
    // weakly, as above).
    struct Redrawn {
        std::weak_ptr<kelvane_graphics::GpuTextureTrait> cube;
        std::uint64_t redraws = 0;
    };
    std::vector<Redrawn> redrawn;

private:
    // The convolutions of `source` at `face` texels drawn in this scene
    // frame, else, when `kept_sky_box`, the kept ones of a sky box cube.
    const DrawnConvolution* shared_convolution_of(const kelvane_graphics::GpuTexture& source,
                                                  std::size_t face, bool kept_sky_box) const;
    void keep_sky_box_convolution(const DrawnConvolution& drawn);
};

}  // namespace kelvane_impl::renderer
