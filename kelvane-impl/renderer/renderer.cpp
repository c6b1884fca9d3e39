#include "kelvane-impl/renderer/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/renderer/lit_stage.hpp"
#include "kelvane-impl/renderer/post_stage.hpp"
#include "kelvane-impl/renderer/preload.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"
#include "kelvane-impl/scene/probe/probe.hpp"

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

namespace {

constexpr std::size_t largest_uniform_page = 1048576;  // bytes

// What a render target resource holds right now.
struct TargetShape {
    bool loaded = false;
    kelvane_texture::TextureKind kind;
};

TargetShape target_shape(const cache::TextureResource& target) {
    const auto header = target.untyped.lock();
    if (!header->state.is_ok()) return {};
    const auto* texture = dynamic_cast<const kelvane_texture::Texture*>(header->state.data());
    if (texture == nullptr) return {};
    return TargetShape{true, texture->kind()};
}

// The id a once-only log line of a render target is kept under.
std::uint64_t target_log_id(const cache::TextureResource& target) {
    return kelvane_core::hash::hash_text(target.untyped.resource_uuid().to_string());
}

std::string address_of(const void* object) {
    return fmt::format("{}", fmt::ptr(object));
}

bool is_live_probe(const scene::graph::Graph& graph, NodeHandle handle) {
    const scene::node::Node* node = graph.try_get(handle);
    return node != nullptr && node->cast<scene::probe::ReflectionProbe>() != nullptr;
}

bool box_holds(const kelvane_math::AxisAlignedBoundingBox& box, glm::vec3 point) {
    return point.x >= box.min.x && point.y >= box.min.y && point.z >= box.min.z && point.x <= box.max.x &&
           point.y <= box.max.y && point.z <= box.max.z;
}

// Counter by counter `after − before`: what one scene's frame changed.
kg::PipelineStatistics pipeline_difference(const kg::PipelineStatistics& after,
                                           const kg::PipelineStatistics& before) {
    constexpr const char* went_down = "A graphics server pipeline counter went down within one scene.";
    const auto sub = [&](std::uint64_t a, std::uint64_t b) { return common::checked_sub(a, b, went_down); };
    return {sub(after.texture_binding_changes, before.texture_binding_changes),
            sub(after.vertex_buffer_binding_changes, before.vertex_buffer_binding_changes),
            sub(after.vertex_array_binding_changes, before.vertex_array_binding_changes),
            sub(after.blend_state_changes, before.blend_state_changes),
            sub(after.framebuffer_binding_changes, before.framebuffer_binding_changes),
            sub(after.program_binding_changes, before.program_binding_changes)};
}

template <class T>
GpuResult<void> error_of(const GpuResult<T>& result) {
    return std::unexpected(result.error());
}

}  // namespace

Renderer::Renderer(kg::SharedGraphicsServer server_, glm::uvec2 frame_size_,
                   kelvane_core::sync::Receiver<kelvane_resource::ResourceEvent> texture_events_,
                   kelvane_core::sync::Receiver<kelvane_resource::ResourceEvent> shader_events_,
                   cache::UniformMemoryAllocator allocator,
                   std::shared_ptr<const RendererResources> resources_, DebugRenderer scene_debug_renderer_,
                   DebugRenderer screen_debug_renderer_, ObserverStages stages_)
    : server(server_),
      back_buffer(server_->back_buffer()),
      frame_size(frame_size_),
      texture_events(std::move(texture_events_)),
      shader_events(std::move(shader_events_)),
      uniform_buffer_cache(server_),
      uniform_memory_allocator(std::move(allocator)),
      resources(std::move(resources_)),
      scene_debug_renderer(std::move(scene_debug_renderer_)),
      screen_debug_renderer(std::move(screen_debug_renderer_)),
      stages(std::move(stages_)) {
    const auto now = std::chrono::steady_clock::now();
    statistics.frame_start = now;
    statistics.last_fps_time = now;
}

void Renderer::begin_frame_caches() {
    uniform_buffer_cache.reset();
    uniform_memory_allocator.clear();
    dynamic_surface_cache.clear();
    server->invalidate_resource_bindings_cache();
}

GpuResult<Renderer> Renderer::create(kg::SharedGraphicsServer server, glm::uvec2 frame_size,
                                     const kelvane_resource::ResourceManager& manager) {
    auto [texture_sender, texture_receiver] =
        kelvane_core::sync::unbounded_channel<kelvane_resource::ResourceEvent>();
    auto [shader_sender, shader_receiver] =
        kelvane_core::sync::unbounded_channel<kelvane_resource::ResourceEvent>();
    (void)manager.state()->event_broadcaster.add(std::move(texture_sender));
    (void)manager.state()->event_broadcaster.add(std::move(shader_sender));

    const kg::ServerCapabilities capabilities = server->capabilities();
    Log::writeln_lines(MessageKind::Information,
                       {"Graphics Server Capabilities", kg::debug_text(capabilities)});
    cache::UniformMemoryAllocator allocator(
        std::min(capabilities.max_uniform_block_size, largest_uniform_page),
        capabilities.uniform_buffer_offset_alignment);

    auto made_resources = RendererResources::create(*server);
    if (!made_resources) return std::unexpected(std::move(made_resources.error()));
    auto scene_lines = DebugRenderer::create(*server);
    if (!scene_lines) return std::unexpected(std::move(scene_lines.error()));
    auto screen_lines = DebugRenderer::create(*server);
    if (!screen_lines) return std::unexpected(std::move(screen_lines.error()));
    auto stages = ObserverStages::unlit(*server);
    if (!stages) return std::unexpected(std::move(stages.error()));
    // Every view is lit and finished as the game shows it; the unlit
    // stand-ins stay for tests that ask for them by name.
    auto lighting = deferred_lighting_stage(*server, QualitySettings{});
    if (!lighting) return std::unexpected(std::move(lighting.error()));
    stages->lighting = std::move(*lighting);
    stages->post = post_effects_stage();

    frame_size = glm::max(frame_size, glm::uvec2(1, 1));
    return Renderer(std::move(server), frame_size, std::move(texture_receiver), std::move(shader_receiver),
                    std::move(allocator),
                    std::make_shared<const RendererResources>(std::move(*made_resources)),
                    std::move(*scene_lines), std::move(*screen_lines), std::move(*stages));
}

glm::uvec2 Renderer::scaled_frame_size() const {
    const auto scaled = [this](std::uint32_t side) {
        const float value = std::round(static_cast<float>(side) * render_scale);
        return std::max<std::uint32_t>(common::saturating_cast<std::uint32_t>(value), 1u);
    };
    return {scaled(frame_size.x), scaled(frame_size.y)};
}

StageResources Renderer::stage_resources(const kelvane_resource::ResourceManager& manager) {
    return StageResources{*server,
                          *resources,
                          shader_cache,
                          texture_cache,
                          geometry_cache,
                          uniform_buffer_cache,
                          uniform_memory_allocator,
                          manager,
                          quality_settings,
                          dynamic_surface_cache};
}

GpuResult<void> recreate_render_data_if_needed(GraphicsServer& server, SceneHandle scene_handle,
                                               RenderDataContainer& container, glm::vec2 frame_size,
                                               bool cube, PerViewStateFactory& per_view_state,
                                               const QualitySettings& quality_settings) {
    const auto wanted_width = common::saturating_cast<std::int32_t>(frame_size.x);
    const auto wanted_height = common::saturating_cast<std::int32_t>(frame_size.y);
    if (std::int64_t(wanted_width) == std::int64_t(container.gbuffer.width) &&
        std::int64_t(wanted_height) == std::int64_t(container.gbuffer.height))
        return {};
    Log::writeln(
        MessageKind::Information,
        fmt::format("Associated scene rendering data was re-created for {} ({}), because render frame "
                    "size was changed. Old is {}x{}, new {}x{}!",
                    scene_handle, "kelvane_impl::scene::Scene", container.gbuffer.width,
                    container.gbuffer.height, frame_size.x, frame_size.y));
    auto made = RenderDataContainer::create(server, frame_size, cube, per_view_state, quality_settings);
    if (!made) return error_of(made);
    container = std::move(*made);
    return {};
}

GpuResult<RenderDataContainer*> Renderer::render_scene(SceneHandle scene_handle, scene::Scene& scene,
                                                       float elapsed_time, float dt,
                                                       const kelvane_resource::ResourceManager& manager) {
    const auto scene_scope = server->begin_scope("Scene " + address_of(&scene));
    const scene::SceneRenderingOptions& options = *scene.rendering_options;

    // Scaled size and the scene's frame size.
    const glm::uvec2 scaled = scaled_frame_size();
    glm::vec2 size(scaled);
    if (options.render_target) {
        const TargetShape shape = target_shape(*options.render_target);
        if (!shape.loaded) {
            // A target still loading (or lost) must not end the game's frame.
            Log::writeln_once(
                target_log_id(*options.render_target), MessageKind::Error,
                fmt::format("The render target of scene {} is not loaded; the scene is skipped.",
                            scene_handle));
            return nullptr;
        }
        const auto* rectangle = std::get_if<kelvane_texture::texture_kind::Rectangle>(&shape.kind);
        if (rectangle == nullptr) common::panic("only rectangle textures can be used as render target!");
        size = {static_cast<float>(rectangle->width), static_cast<float>(rectangle->height)};
    }
    size = glm::max(size, glm::vec2(1.0f));

    // The scene's render data, made on its first frame.
    auto found = scene_data.find(scene_handle);
    if (found != scene_data.end()) {
        if (auto remade = recreate_render_data_if_needed(*server, scene_handle, found->second.own_container,
                                                         size, false, stages, quality_settings);
            !remade)
            return std::unexpected(std::move(remade.error()));
    } else {
        auto made = RenderDataContainer::create(*server, size, false, stages, quality_settings);
        if (!made) return std::unexpected(std::move(made.error()));
        found = scene_data.emplace(scene_handle, SceneRenderData{std::move(*made), {}, {}, nullptr}).first;
        Log::writeln(
            MessageKind::Information,
            fmt::format("A new associated scene rendering data was created for scene {}!", scene_handle));
    }
    SceneRenderData& data = found->second;
    const kg::PipelineStatistics pipeline_before = server->pipeline_statistics();
    data.own_container.statistics = {};

    if (options.render_target) {
        if (auto registered = texture_cache.register_render_target(
                *server, *options.render_target, data.own_container.ldr_scene_frame_texture());
            !registered)
            return std::unexpected(std::move(registered.error()));
    }

    // Buffers of views whose nodes are gone.
    const scene::graph::Graph& graph = scene.graph;
    std::erase_if(data.observer_containers,
                  [&](const auto& entry) { return !graph.is_valid_handle(entry.first); });
    std::erase_if(data.probe_textures,
                  [&](const auto& entry) { return !graph.is_valid_handle(entry.first); });

    // Every probe's cube, so far as it has one, is what its render target
    // shows before any view samples it.
    for (const auto& [handle, node] : graph.pool().pairs()) {
        const auto* probe = node.cast<scene::probe::ReflectionProbe>();
        if (probe == nullptr) continue;
        const GpuTexture* cube = nullptr;
        if (auto kept = data.probe_textures.find(handle); kept != data.probe_textures.end()) {
            cube = &kept->second;
        } else if (auto working = data.observer_containers.find(handle);
                   working != data.observer_containers.end()) {
            cube = &working->second.ldr_scene_frame_texture();
        }
        if (cube == nullptr) continue;
        if (auto registered = texture_cache.register_render_target(*server, probe->render_target, *cube);
            !registered)
            return std::unexpected(std::move(registered.error()));
    }

    StageResources stage = stage_resources(manager);
    stages.lighting->begin_scene_frame();
    if (!scene.sky_cache) {
        data.sky_cache_target.reset();
    } else {
        auto sky = stages.lighting->render_sky_cache(stage, scene, data.sky_cache_target);
        if (!sky) return std::unexpected(std::move(sky.error()));
        data.own_container.statistics.geometry += *sky;
    }

    const ObserversCollection observers = collect_observers(graph, size, dt);

    for (const Observer& face : observers.reflection_probes) {
        const auto scope = server->begin_scope("Reflection Probe " + address_of(&face));
        auto drawn = render_scene_observer(face, scene_handle, scene, elapsed_time, dt, manager, false);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
    }

    // Finish the captures: mip chains of full cubes, and a `Once` probe's
    // working buffers traded for its finished cube.
    std::vector<NodeHandle> captured;
    for (const Observer& face : observers.reflection_probes) {
        if (std::find(captured.begin(), captured.end(), face.handle) == captured.end())
            captured.push_back(face.handle);
    }
    for (const NodeHandle handle : captured) {
        const scene::node::Node* node = graph.try_get(handle);
        const auto* probe = node != nullptr ? node->cast<scene::probe::ReflectionProbe>() : nullptr;
        const bool mipmaps_due = probe == nullptr || scene::probe::take_mipmaps_due(*probe);
        auto working = data.observer_containers.find(handle);
        // A cube none of whose faces was drawn since is what it was.
        if (working != data.observer_containers.end()) {
            RenderDataContainer& cube = working->second;
            if (mipmaps_due && cube.faces_drawn != cube.faces_drawn_at_mipmaps) {
                const auto scope = server->begin_scope("ProbeMipmaps");
                server->generate_mipmap(cube.ldr_scene_frame_texture());
                cube.faces_drawn_at_mipmaps = cube.faces_drawn;
            }
            if (cube.faces_drawn != cube.faces_drawn_at_redraw) {
                stages.lighting->cube_redrawn(cube.ldr_scene_frame_texture());
                cube.faces_drawn_at_redraw = cube.faces_drawn;
            }
        }
        if (probe != nullptr && *probe->update_mode == scene::probe::UpdateMode::Once &&
            working != data.observer_containers.end()) {
            data.probe_textures[handle] = working->second.ldr_scene_frame_texture();
            data.observer_containers.erase(working);
        }
    }

    for (const Observer& camera : observers.cameras) {
        const auto scope = server->begin_scope("Camera " + address_of(&camera));
        bool inside_probe = false;
        for (const NodeHandle handle : captured) {
            if (!is_live_probe(graph, handle)) continue;
            if (box_holds(graph[handle]->world_bounding_box(), camera.observer_info.observer_position)) {
                inside_probe = true;
                break;
            }
        }
        auto drawn =
            render_scene_observer(camera, scene_handle, scene, elapsed_time, dt, manager, inside_probe);
        if (!drawn) return std::unexpected(std::move(drawn.error()));
    }

    visibility_cache.update(scene_handle, graph);

    // The final copy onto the window, unless the scene draws into a texture.
    auto again = scene_data.find(scene_handle);
    if (again == scene_data.end()) common::panic("A scene's render data vanished during its own frame.");
    RenderDataContainer& own = again->second.own_container;
    if (!options.render_target) {
        const kg::Viewport window{{0, 0},
                                  {common::saturating_cast<std::int32_t>(double(scaled.x)),
                                   common::saturating_cast<std::int32_t>(double(scaled.y))}};
        const GpuTexture& picture = own.ldr_scene_frame_texture();
        auto copied = blit_sampled(back_buffer, picture, window, resources->shaders.blit, resources->quad,
                                   copy_sampler(*resources, picture, window), uniform_buffer_cache);
        if (!copied) return std::unexpected(std::move(copied.error()));
        own.statistics.geometry += *copied;
    }

    statistics.counters += own.statistics;
    own.statistics.pipeline = pipeline_difference(server->pipeline_statistics(), pipeline_before);
    return &own;
}

void Renderer::preload_texture(const kelvane_resource::ResourceManager& manager,
                               const cache::TextureResource& texture) {
    renderer::preload_texture(*server, texture_cache, manager, texture);
}

void Renderer::preload_material(const kelvane_resource::ResourceManager& manager,
                                const kelvane_material::MaterialResource& material) {
    renderer::preload_material(*server, shader_cache, texture_cache, manager, material);
}

GpuResult<CapturedFrame> Renderer::read_finished_frame() {
    return read_frame(*server, back_buffer, frame_size);
}

std::expected<void, FrameworkError> Renderer::set_quality_settings(const QualitySettings& settings) {
    quality_settings = settings;
    std::vector<RenderDataContainer*> views;
    for (auto& [handle, data] : scene_data) {
        views.push_back(&data.own_container);
        for (auto& [node, container] : data.observer_containers) views.push_back(&container);
    }
    return stages.lighting->apply_quality_settings(*server, quality_settings, views);
}

const GpuTexture* Renderer::scene_frame(SceneHandle scene_handle) const {
    const auto found = scene_data.find(scene_handle);
    return found == scene_data.end() ? nullptr : &found->second.own_container.ldr_scene_frame_texture();
}

}  // namespace kelvane_impl::renderer
