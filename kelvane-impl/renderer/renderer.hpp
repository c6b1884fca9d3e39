#pragma once
// The scene renderer: what the engine's window owns while it has a
// graphics context. It keeps the caches of GPU copies, the shared
// resources, the per-scene and per-view buffers (which live across frames
// and are remade only when their size changes), the lighting and post
// stages of every view's chain, and the frame's counters. The engine's
// frame clears the back buffer, then calls `render_scene` once for every
// enabled scene in container order.
//
//   auto renderer = Renderer::create(server, {1280, 720}, manager);
//   server->back_buffer()->clear(whole, renderer->clear_color, 1.0f, 0);
//   for (auto& [handle, scene] : scenes) renderer->render_scene(handle, scene, elapsed, dt, manager);
//   auto picture = renderer->read_finished_frame();   // RGBA8, bottom row first
//
// What callers may rely on:
// - A scene frame draws the reflection probe faces that are due first,
//   then every enabled camera, each through the view chain (geometry
//   buffer, lighting, fog, forward pass, depth of field, tone mapping,
//   anti-aliasing, final copy, capture distance, debug lines), and copies
//   the scene's finished frame onto the back buffer over (0, 0, scaled
//   width, scaled height), unless the scene draws into a texture of its
//   own. Scaled sizes are `frame_size` × `render_scale`, rounded, each side
//   at least 1.
// - Each view draws over its whole buffers; its final copy alone maps the
//   finished picture onto the camera's viewport, so that two cameras with
//   half-width viewports each show their whole view, squeezed, side by side.
// - A render target that is still loading or failed does not end the
//   frame: the scene (or the camera) is skipped this frame and the error is
//   logged once per target. A scene render target that is not a rectangle
//   texture stops the program ("only rectangle textures can be used as
//   render target!").
// - GPU errors end the scene's frame and are returned; the engine treats
//   them as fatal.
// - Counters: every scene's own counters are summed into `statistics`.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "kelvane-core/color/color.hpp"
#include "kelvane-core/hash/hash_map.hpp"
#include "kelvane-core/reflect/type_id.hpp"
#include "kelvane-core/sync/channel.hpp"
#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/dynamic_surface.hpp"
#include "kelvane-impl/renderer/crt.hpp"
#include "kelvane-impl/renderer/debug_renderer.hpp"
#include "kelvane-impl/renderer/frame_copy.hpp"
#include "kelvane-impl/renderer/stages.hpp"
#include "kelvane-impl/renderer/visibility.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-resource/event.hpp"

namespace kelvane_impl::renderer {

using scene::SceneHandle;

// What one scene keeps across frames.
struct SceneRenderData {
    // The scene's own buffers: cameras without a render target draw here,
    // and its final frame is what reaches the window.
    RenderDataContainer own_container;
    // The buffers of cameras with a render target and of probes.
    kelvane_core::hash::HashMap<NodeHandle, RenderDataContainer> observer_containers;
    // The finished cube of each `Once` probe whose working buffers are gone.
    kelvane_core::hash::HashMap<NodeHandle, kelvane_graphics::GpuTexture> probe_textures;
    // The lighting stage's target of the scene's sky cache; none while the
    // scene has no sky cache.
    PerViewStateBox sky_cache_target;
};

// What an extra pass of a plug-in sees of a view.
struct SceneRenderPassContext {
    float elapsed_time = 0.0f;
    const bundle::RenderDataBundleStorage& bundle_storage;
    const Observer& observer;
    GraphicsServer& server;
    // The HDR frame (HDR hook) or the view's final frame (LDR hook).
    const GpuFrameBuffer& frame_buffer;
    const GpuTexture& scene_depth;
    const GpuTexture& normal_texture;
    const GpuTexture& ambient_texture;
    StageResources& resources;
    cache::DynamicSurfaceCache& dynamic_surface_cache;
};

// An extra pass a plug-in adds to every view, drawn after the forward pass
// (HDR) and after the view's final copy (LDR). It names the type of the
// plug-in that added it: a plug-in whose library is replaced takes its
// passes out of the renderer first (their code goes with the library).
class SceneRenderPass {
public:
    virtual ~SceneRenderPass() = default;
    virtual kelvane_core::reflect::TypeId source_type_id() const = 0;
    virtual GpuResult<RenderPassStatistics> on_hdr_render(SceneRenderPassContext& context) = 0;
    virtual GpuResult<RenderPassStatistics> on_ldr_render(SceneRenderPassContext& context) = 0;

protected:
    SceneRenderPass() = default;
    SceneRenderPass(const SceneRenderPass&) = default;
    SceneRenderPass& operator=(const SceneRenderPass&) = default;
};

// A pass shared with the plug-in that added it; lent to one call at a time
// (lending it twice at once stops the program).
struct SceneRenderPassCell {
    std::unique_ptr<SceneRenderPass> pass;
    bool lent = false;
};

// An off-screen frame of the scaled (or CRT) frame's size.
struct ScreenBuffer {
    GpuFrameBuffer frame_buffer;
    glm::uvec2 size{0, 0};
};

struct FrameStatistics {
    // The frame's sums over every scene.
    RendererStatistics counters;
    std::chrono::steady_clock::time_point frame_start;
    std::chrono::steady_clock::time_point last_fps_time;
    float frame_time = 0.0f;  // s, the previous frame's
};

class Renderer {
public:
    // Subscribes to texture and shader events, logs the server's
    // capabilities, makes the caches, the shared resources, the two debug
    // renderers, the deferred lighting and the post effects (depth of
    // field, the sRGB encode, FXAA by the quality settings) for every view.
    // The first failure is returned.
    static GpuResult<Renderer> create(kelvane_graphics::SharedGraphicsServer server, glm::uvec2 frame_size,
                                      const kelvane_resource::ResourceManager& manager);

    // Draws once, into small targets, the views a track's first frame
    // draws (a probe captured once, a camera, the sky box's convolutions),
    // so that the programs a software rasteriser makes on their first use
    // and the built-in sky's convolutions are made before any track is
    // shown; nothing of it is kept but what the caches and the lighting
    // keep. The engine calls it once its renderer is made. A GPU error is
    // returned.
    GpuResult<void> draw_first_views(const kelvane_resource::ResourceManager& manager);
    // Empties what a frame fills afresh (the uniform buffers and their
    // memory, the dynamic surfaces, the cached resource bindings); each
    // frame begins with it.
    void begin_frame_caches();

    Renderer(Renderer&&) noexcept = default;
    Renderer& operator=(Renderer&&) noexcept = default;

    // One scene's frame (header comment). The scene's own render data, or
    // null when the scene was skipped this frame.
    GpuResult<RenderDataContainer*> render_scene(SceneHandle scene_handle, scene::Scene& scene,
                                                 float elapsed_time, float dt,
                                                 const kelvane_resource::ResourceManager& manager);
    // One view's chain into its container; null when the view was skipped
    // (its render target is not loaded).
    GpuResult<RenderDataContainer*> render_scene_observer(const Observer& observer, SceneHandle scene_handle,
                                                          scene::Scene& scene, float elapsed_time, float dt,
                                                          const kelvane_resource::ResourceManager& manager,
                                                          bool inside_probe);

    // The back buffer's rectangle (0, 0, frame_size), each side at least 1.
    GpuResult<CapturedFrame> read_finished_frame();
    void preload_texture(const kelvane_resource::ResourceManager& manager,
                         const cache::TextureResource& texture);
    void preload_material(const kelvane_resource::ResourceManager& manager,
                          const kelvane_material::MaterialResource& material);
    // Stores the settings first, then lets the lighting stage bring its
    // renderers and every view's state in line; its first failure is returned.
    std::expected<void, FrameworkError> set_quality_settings(const QualitySettings& settings);

    // The finished frame of a scene drawn at least once: its own LDR frame
    // texture (a rectangle); null for a scene never drawn.
    const GpuTexture* scene_frame(SceneHandle scene_handle) const;
    // `frame_size` × `render_scale`, rounded, each side at least 1.
    glm::uvec2 scaled_frame_size() const;

    // ---- what the engine's window reads and writes ----
    kelvane_graphics::SharedGraphicsServer server;
    GpuFrameBuffer back_buffer;
    glm::uvec2 frame_size{1, 1};  // px, each side at least 1
    float render_scale = 1.0f;
    kelvane_core::color::Color clear_color{0, 0, 0, 255};
    CrtSettings crt;
    std::optional<ScreenBuffer> screen_buffer;
    bool capture_requested = false;
    std::optional<CapturedFrame> captured_frame;
    std::optional<std::chrono::steady_clock::time_point> last_frame_time;
    FrameStatistics statistics;
    kelvane_core::hash::HashMap<SceneHandle, SceneRenderData> scene_data;
    std::vector<std::shared_ptr<SceneRenderPassCell>> scene_passes;

    // ---- the renderer's own ----
    // Texture and shader events of the resource manager, polled by the
    // engine's update (uploads, recompiles).
    kelvane_core::sync::Receiver<kelvane_resource::ResourceEvent> texture_events;
    kelvane_core::sync::Receiver<kelvane_resource::ResourceEvent> shader_events;
    cache::ShaderCache shader_cache;
    cache::TextureCache texture_cache;
    cache::GeometryCache geometry_cache;
    cache::UniformBufferCache uniform_buffer_cache;
    cache::UniformMemoryAllocator uniform_memory_allocator;
    cache::DynamicSurfaceCache dynamic_surface_cache;
    std::shared_ptr<const RendererResources> resources;
    // The scenes' debug lines, and the engine's screen-space ones.
    DebugRenderer scene_debug_renderer;
    DebugRenderer screen_debug_renderer;
    QualitySettings quality_settings;
    // What each camera learnt from occlusion queries, per scene.
    VisibilityCache visibility_cache;
    ObserverStages stages;

private:
    Renderer(kelvane_graphics::SharedGraphicsServer server, glm::uvec2 frame_size,
             kelvane_core::sync::Receiver<kelvane_resource::ResourceEvent> texture_events,
             kelvane_core::sync::Receiver<kelvane_resource::ResourceEvent> shader_events,
             cache::UniformMemoryAllocator allocator, std::shared_ptr<const RendererResources> resources,
             DebugRenderer scene_debug_renderer, DebugRenderer screen_debug_renderer, ObserverStages stages);

    StageResources stage_resources(const kelvane_resource::ResourceManager& manager);
    // The container a view draws into, made or remade as needed; null when
    // its render target is not loaded (logged once).
    GpuResult<RenderDataContainer*> observer_container(const Observer& observer, SceneHandle scene_handle,
                                                       SceneRenderData& data);
    // A probe face whose sight is the one it was last drawn with is kept as
    // it is (face_sight.hpp); `finished_cubes` are the scene's finished
    // cubes of probes captured once.
    GpuResult<void> draw_view(const Observer& observer, scene::Scene& scene, RenderDataContainer& container,
                              float elapsed_time, float dt, const kelvane_resource::ResourceManager& manager,
                              ObserverVisibilityCache* visibility,
                              std::span<const kelvane_graphics::GpuTexture> finished_cubes);
};

// Remakes the container when the frame size, cut to whole pixels, is not
// its size, logging the change; a failed remake keeps the old container.
GpuResult<void> recreate_render_data_if_needed(GraphicsServer& server, SceneHandle scene_handle,
                                               RenderDataContainer& container, glm::vec2 frame_size,
                                               bool cube, PerViewStateFactory& per_view_state,
                                               const QualitySettings& quality_settings);

}  // namespace kelvane_impl::renderer
