// One view's chain of passes (`Renderer::render_scene_observer`): the
// geometry buffer, lighting, fog, forward pass, post stages, the final copy
// onto the view's viewport, and debug lines. Every pass before the final
// copy works on the whole of the view's buffers; only the final copy maps
// the picture onto the viewport (a half-width camera shows its whole view,
// squeezed once).
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>
#include <glm/gtc/matrix_inverse.hpp>

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-impl/renderer/bundle/draw.hpp"
#include "kelvane-impl/renderer/decal_pass.hpp"
#include "kelvane-impl/renderer/deferred_light_renderer.hpp"
#include "kelvane-impl/renderer/face_sight.hpp"
#include "kelvane-impl/renderer/lit_stage.hpp"
#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

namespace {

const kelvane_core::sstorage::ImmutableString& gbuffer_pass_name() {
    static const kelvane_core::sstorage::ImmutableString name("GBuffer");
    return name;
}

// sRGB to linear light, each channel clamped to 0..1; alpha is not used.
glm::vec3 linear_color(kelvane_core::color::Color c) {
    const auto channel = [](std::uint8_t v) {
        return std::clamp(std::pow(float(v) / 255.0f, 2.2f), 0.0f, 1.0f);
    };
    return {channel(c.r), channel(c.g), channel(c.b)};
}

template <class T>
GpuResult<void> fail(const GpuResult<T>& result) {
    return std::unexpected(result.error());
}

std::vector<Line> renderer_lines(const scene::debug::SceneDrawingContext& context) {
    std::vector<Line> out;
    out.reserve(context.lines.size());
    for (const auto& line : context.lines) out.push_back(Line{line.begin, line.end, line.color});
    return out;
}

}  // namespace

GpuResult<RenderDataContainer*> Renderer::observer_container(const Observer& observer,
                                                             SceneHandle scene_handle,
                                                             SceneRenderData& data) {
    if (!observer.render_target) return &data.own_container;
    const cache::TextureResource& target = *observer.render_target;
    std::optional<std::pair<glm::vec2, bool>> shape;
    {
        const auto header = target.untyped.lock();
        const auto* texture = header->state.is_ok()
                                  ? dynamic_cast<const kelvane_texture::Texture*>(header->state.data())
                                  : nullptr;
        if (texture != nullptr) {
            if (const auto* r = std::get_if<kelvane_texture::texture_kind::Rectangle>(&texture->kind()))
                shape = {{float(r->width), float(r->height)}, false};
            else if (const auto* c = std::get_if<kelvane_texture::texture_kind::Cube>(&texture->kind()))
                shape = {{float(c->size), float(c->size)}, true};
        }
    }
    if (!shape) {
        // Skipped this frame rather than ending it: a texture still loading
        // is an ordinary state for a game to be in.
        Log::writeln_once(kelvane_core::hash::hash_text(target.untyped.resource_uuid().to_string()),
                          MessageKind::Error, "Render target must be a valid rectangle or cube texture!");
        return nullptr;
    }
    const auto [size, cube] = *shape;
    auto found = data.observer_containers.find(observer.handle);
    if (found != data.observer_containers.end()) {
        if (auto remade = recreate_render_data_if_needed(*server, scene_handle, found->second, size, cube,
                                                         stages, quality_settings);
            !remade)
            return std::unexpected(std::move(remade.error()));
    } else {
        auto made = RenderDataContainer::create(*server, size, cube, stages, quality_settings);
        if (!made) return std::unexpected(std::move(made.error()));
        found = data.observer_containers.emplace(observer.handle, std::move(*made)).first;
        Log::writeln(MessageKind::Information,
                     fmt::format("A new associated scene rendering data was created for observer {}",
                                 observer.handle));
    }
    RenderDataContainer& container = found->second;
    if (observer.reflection_probe_data)
        container.ldr_scene_frame->set_cubemap_face(0, observer.reflection_probe_data->cube_face, 0);
    if (auto registered =
            texture_cache.register_render_target(*server, target, container.ldr_scene_frame_texture());
        !registered)
        return std::unexpected(std::move(registered.error()));
    return &container;
}

GpuResult<RenderDataContainer*> Renderer::render_scene_observer(
    const Observer& observer, SceneHandle scene_handle, scene::Scene& scene, float elapsed_time, float dt,
    const kelvane_resource::ResourceManager& manager, bool inside_probe) {
    const auto found = scene_data.find(scene_handle);
    if (found == scene_data.end())
        return std::unexpected(
            FrameworkError::custom(fmt::format("No associated render data for {} scene!", scene_handle)));
    auto container = observer_container(observer, scene_handle, found->second);
    if (!container) return container;
    if (*container == nullptr) return nullptr;
    (*container)->convolution_due = (*container)->convolution_due || inside_probe;
    if (visibility_cache.get(scene_handle, observer.handle) == nullptr) {
        const scene::node::Node* node = scene.graph.try_get(observer.handle);
        if (node == nullptr) common::panic("An observer's node is not in its scene's graph.");
        (void)visibility_cache.add_observer(scene_handle, observer.handle,
                                            glm::vec3(node->base().global_transform[3]));
    }
    std::vector<GpuTexture> finished_cubes;
    if (observer.reflection_probe_data) {
        finished_cubes.reserve(found->second.probe_textures.size());
        for (const auto& [probe, cube] : found->second.probe_textures) finished_cubes.push_back(cube);
    }
    if (auto drawn = draw_view(observer, scene, **container, elapsed_time, dt, manager,
                               visibility_cache.get(scene_handle, observer.handle), finished_cubes);
        !drawn)
        return std::unexpected(std::move(drawn.error()));
    return *container;
}

GpuResult<void> Renderer::draw_view(const Observer& observer, scene::Scene& scene,
                                    RenderDataContainer& container, float elapsed_time, float dt,
                                    const kelvane_resource::ResourceManager& manager,
                                    ObserverVisibilityCache* visibility,
                                    std::span<const GpuTexture> finished_cubes) {
    const scene::SceneRenderingOptions& options = *scene.rendering_options;
    const bool probe_face = observer.reflection_probe_data.has_value();

    bundle::RenderDataBundleStorage storage = bundle::RenderDataBundleStorage::from_graph(
        scene.graph, observer.render_mask, observer.observer_info, gbuffer_pass_name(), true, elapsed_time,
        dynamic_surface_cache);
    // A probe's capture never reflects a probe's cube.
    if (probe_face) storage.environment_map.reset();

    // A face that would see what it saw when it was last drawn still shows
    // it: it is not drawn again.
    if (probe_face) {
        const auto index = static_cast<std::size_t>(observer.reflection_probe_data->cube_face);
        std::optional<FaceSight> sight = face_sight(FaceSightInputs{
            *server, texture_cache, manager, observer, scene, storage, quality_settings, clear_color,
            REFLECTION_SHADE.load(std::memory_order_relaxed), !scene_passes.empty(), finished_cubes});
        const std::shared_ptr<const FaceSight>& kept = container.face_sights.at(index);
        if (sight && kept && *sight == *kept) {
            container.statistics = {};
            return {};
        }
        container.face_sights.at(index) =
            sight ? std::make_shared<const FaceSight>(std::move(*sight)) : nullptr;
        ++container.faces_drawn;
    }

    GBuffer& gbuffer = container.gbuffer;
    const kg::Viewport frame{{0, 0},
                             {common::saturating_cast<std::int32_t>(double(gbuffer.width)),
                              common::saturating_cast<std::int32_t>(double(gbuffer.height))}};
    RendererStatistics& counters = container.statistics;

    server->set_polygon_fill_mode(kg::PolygonFace::FrontAndBack, options.polygon_rasterization_mode);
    counters = {};
    // A probe face is seen only through its cube's blurred mip levels, where
    // anisotropic filtering of its materials shows nothing and a software
    // rasteriser pays for each of its taps: its textures are read plainly.
    auto filled = gbuffer.fill(GBufferFillContext{
        *server, observer.observer_info, geometry_cache, storage, texture_cache, shader_cache, *resources,
        quality_settings, scene.graph, uniform_buffer_cache, uniform_memory_allocator, manager, probe_face});
    server->set_polygon_fill_mode(kg::PolygonFace::FrontAndBack, kg::PolygonFillMode::Fill);
    if (!filled) return fail(filled);
    counters.geometry += *filled;

    {
        const auto scope = server->begin_scope("DepthCopy");
        gbuffer.gbuffer_frame->blit_to(container.hdr_scene_frame, 0, 0, frame.size.x, frame.size.y, 0, 0,
                                       frame.size.x, frame.size.y, false, true, true);
        container.hdr_scene_frame->clear(frame, options.clear_color.value_or(clear_color), std::nullopt, 0);
    }

    StageResources stage = stage_resources(manager);
    ViewStageContext view{stage, scene, observer, container, storage, elapsed_time, dt, frame, visibility};
    const auto& face = observer.reflection_probe_data;
    auto lit = stages.lighting->render_lighting(
        view, face ? face->ambient_lighting_color : options.ambient_lighting_color,
        face ? face->environment_lighting_source : options.environment_lighting_source);
    if (!lit) return fail(lit);
    counters.lighting += lit->lighting;
    counters.geometry += lit->passes;

    if (!gbuffer.gbuffer_frame->depth_attachment() || gbuffer.gbuffer_frame->color_attachments().size() < 4)
        common::panic("A geometry buffer lacks its depth or its ambient and material channels.");

    // Fog, when the map has any: NaN air rate runs it too, as a sign the
    // settings need looking at rather than a silent clear sky.
    if ((options.fog_density > 0.0f && options.fog_rate > 0.0f) || options.fog_air_rate > 0.0f ||
        std::isnan(options.fog_air_rate)) {
        const auto scope = server->begin_scope("Fog");
        const glm::mat4 quad = make_viewport_matrix(gbuffer.width, gbuffer.height);
        const glm::mat4 inverse_view_projection =
            inverse_or_zero(observer.observer_info.view_projection_matrix);
        const glm::vec3 camera_position = observer.observer_info.observer_position;
        const glm::vec3 fog_color = linear_color(options.fog_color);
        const float fog_density = std::clamp(options.fog_density, 0.0f, 1.0f);
        const glm::vec3 fog_air_color = linear_color(options.fog_air_color);
        const cache::PropertyGroup<11> values(std::array{
            cache::NamedValue<cache::MaterialPropertyRef>{cache::ImmutableString("worldViewProjection"),
                                                          {&quad}},
            cache::NamedValue<cache::MaterialPropertyRef>{cache::ImmutableString("invViewProj"),
                                                          {&inverse_view_projection}},
            cache::NamedValue<cache::MaterialPropertyRef>{cache::ImmutableString("cameraPosition"),
                                                          {&camera_position}},
            cache::NamedValue<cache::MaterialPropertyRef>{cache::ImmutableString("fogColor"), {&fog_color}},
            cache::NamedValue<cache::MaterialPropertyRef>{cache::ImmutableString("fogDensity"),
                                                          {&fog_density}},
            cache::NamedValue<cache::MaterialPropertyRef>{cache::ImmutableString("fogRate"),
                                                          {&options.fog_rate}},
            cache::NamedValue<cache::MaterialPropertyRef>{cache::ImmutableString("fogGround"),
                                                          {&options.fog_ground}},
            cache::NamedValue<cache::MaterialPropertyRef>{cache::ImmutableString("fogHeight"),
                                                          {&options.fog_height}},
            cache::NamedValue<cache::MaterialPropertyRef>{cache::ImmutableString("fogAirColor"),
                                                          {&fog_air_color}},
            cache::NamedValue<cache::MaterialPropertyRef>{cache::ImmutableString("fogAirRate"),
                                                          {&options.fog_air_rate}},
            cache::NamedValue<cache::MaterialPropertyRef>{cache::ImmutableString("fogAirHeight"),
                                                          {&options.fog_air_height}},
        });
        const kg::GpuSampler& sampler = resources->nearest_clamp_sampler;
        const cache::RenderMaterial<4> material(std::array{
            cache::NamedValue<cache::GpuResourceBinding>{
                cache::ImmutableString("depthTexture"),
                cache::GpuResourceBinding::texture(gbuffer.depth_texture(), sampler)},
            cache::NamedValue<cache::GpuResourceBinding>{
                cache::ImmutableString("ambientTexture"),
                cache::GpuResourceBinding::texture(gbuffer.ambient_texture(), sampler)},
            cache::NamedValue<cache::GpuResourceBinding>{
                cache::ImmutableString("materialTexture"),
                cache::GpuResourceBinding::texture(gbuffer.material_texture(), sampler)},
            cache::NamedValue<cache::GpuResourceBinding>{cache::ImmutableString("properties"),
                                                         cache::GpuResourceBinding::property_group(values)},
        });
        auto fogged = resources->shaders.fog.run_pass(
            cache::ImmutableString("Primary"), container.hdr_scene_frame, resources->quad, frame, material,
            uniform_buffer_cache, kg::element_range::Full{});
        if (!fogged) return fail(fogged);
        counters.geometry += *fogged;
    }

    // The copy is what the forward pass's see-through surfaces sample as the
    // scene behind them; a view without forward surfaces has no reader for
    // it, and a copy of a whole probe face is not free in software.
    const bool any_forward = std::ranges::any_of(storage.bundles, [](const bundle::RenderDataBundle& b) {
        return b.render_path == RenderPath::Forward;
    });
    if (any_forward)
        container.hdr_scene_frame->blit_to(container.scene_color_copy, 0, 0, frame.size.x, frame.size.y, 0, 0,
                                           frame.size.x, frame.size.y, true, false, false);

    {
        const auto scope = server->begin_scope("ForwardRendering");
        bundle::ImageBasedLightingData image_based_lighting;
        image_based_lighting.blend_factor = std::clamp(scene.hdri_probe_blend, 0.0f, 1.0f);
        for (std::size_t slot = 0; slot < 2; ++slot) {
            const auto index = scene.active_hdri_probes[slot];
            if (!index || *index >= scene.hdri_probe_geometries.size() ||
                !scene.hdri_probe_geometries[*index])
                continue;
            const auto& geometry = *scene.hdri_probe_geometries[*index];
            image_based_lighting.probes[slot] =
                bundle::ProbeBounds{geometry.min, geometry.max, geometry.capture_position, true};
            image_based_lighting.present = true;
        }
        // The sun's cascades, when this view's lighting drew a directional light.
        const DeferredLightRenderer* lighting = deferred_light_renderer_of(*stages.lighting);
        const bundle::CascadedShadowData* sun =
            lighting != nullptr && lighting->sun_shadow ? &*lighting->sun_shadow : nullptr;
        bundle::BundleDrawContext context{
            bundle::BundleRenderContext{uniform_memory_allocator, glm::vec3(0.0f),
                                        options.ambient_lighting_color, sun,
                                        image_based_lighting.present ? &image_based_lighting : nullptr,
                                        quality_settings.use_parallax_mapping},
            *server,
            texture_cache,
            manager,
            *resources,
            cache::ImmutableString("Forward"),
            container.hdr_scene_frame,
            frame,
            gbuffer.depth_texture(),
            container.scene_color_copy->color_attachments()[0].texture,
            probe_face};
        auto forward = bundle::render_to_frame_buffer(
            storage, geometry_cache, shader_cache,
            [](const bundle::RenderDataBundle& b) { return b.render_path == RenderPath::Forward; },
            bundle::every_instance, context);
        if (!forward) return fail(forward);
        counters.geometry += *forward;
    }

    if (options.dof_strength > 0.001f && !probe_face && options.dof_start > 0.0f &&
        container.dof_frame_buffers) {
        auto blurred = stages.post->render_depth_of_field(view);
        if (!blurred) return fail(blurred);
        counters.geometry += *blurred;
    }

    const auto run_hooks = [&](bool hdr) -> GpuResult<void> {
        for (const auto& cell : scene_passes) {
            const auto scope = server->begin_scope(fmt::format("UserRenderPass::{} {}",
                                                               hdr ? "on_hdr_render" : "on_ldr_render",
                                                               fmt::ptr(cell->pass.get())));
            if (cell->lent) common::panic("An extra scene render pass was lent out twice at once.");
            cell->lent = true;
            SceneRenderPassContext hook{elapsed_time,
                                        storage,
                                        observer,
                                        *server,
                                        hdr ? container.hdr_scene_frame : container.ldr_scene_frame,
                                        gbuffer.depth_texture(),
                                        gbuffer.normal_texture(),
                                        gbuffer.ambient_texture(),
                                        stage,
                                        dynamic_surface_cache};
            auto drawn = hdr ? cell->pass->on_hdr_render(hook) : cell->pass->on_ldr_render(hook);
            cell->lent = false;
            if (!drawn) return fail(drawn);
            counters.geometry += *drawn;
        }
        return {};
    };
    if (auto hooked = run_hooks(true); !hooked) return hooked;

    // A probe face's viewport is the whole face: its last post pass draws
    // straight into the face, where a copy of a 1024-pixel face would cost
    // one more full-screen pass in software.
    const bool smooth = stages.post->smooths(quality_settings);
    const GpuFrameBuffer& smoothed_into =
        probe_face ? container.ldr_scene_frame : container.ldr_temp_frames[1];
    const GpuFrameBuffer& mapped_into =
        probe_face && !smooth ? container.ldr_scene_frame : container.ldr_temp_frames[0];
    auto mapped = stages.post->render_tone_mapping(view, mapped_into);
    if (!mapped) return fail(mapped);
    counters.geometry += *mapped;
    auto smoothed = stages.post->render_anti_aliasing(view, smoothed_into);
    if (!smoothed) return fail(smoothed);
    if (*smoothed) counters.geometry += **smoothed;
    if (smoothed->has_value() != smooth)
        common::panic("A post stage smoothed a view it said it would not, or the other way round.");

    if (!probe_face) {
        const GpuTexture& picture = container.ldr_temp_frame_texture(smooth ? 1 : 0);
        const auto scope = server->begin_scope("FinalCopy");
        auto copied = blit_sampled(
            container.ldr_scene_frame, picture, observer.viewport, resources->shaders.blit, resources->quad,
            copy_sampler(*resources, picture, observer.viewport), uniform_buffer_cache);
        if (!copied) return fail(copied);
        counters.geometry += *copied;
    }

    if (probe_face) {
        auto distances = stages.lighting->render_capture_distance(view);
        if (!distances) return fail(distances);
        counters.geometry += *distances;
    }

    const std::vector<Line> lines = renderer_lines(scene.drawing_context);
    scene_debug_renderer.set_lines(lines);
    auto debug = scene_debug_renderer.render(
        *server, uniform_buffer_cache, observer.viewport, container.ldr_scene_frame,
        observer.observer_info.view_projection_matrix, resources->shaders);
    if (!debug) return fail(debug);
    counters.geometry += *debug;

    return run_hooks(false);
}

}  // namespace kelvane_impl::renderer
