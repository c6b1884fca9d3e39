#include "kelvane-impl/renderer/face_sight.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "kelvane-impl/scene/decal/decal.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::renderer {

namespace {

namespace lk = bundle::light_source_kind;

// The texture as read, or nothing when what it shows cannot be told from
// its counters: a render target other than a finished probe cube.
std::optional<TextureSight> texture_sight(const FaceSightInputs& in, const cache::TextureResource& texture) {
    TextureSight sight;
    sight.resource = texture.untyped.identity();
    bool drawn_by_gpu = false;
    {
        const auto header = texture.untyped.lock();
        const auto* data = header->state.is_ok()
                               ? dynamic_cast<const kelvane_texture::Texture*>(header->state.data())
                               : nullptr;
        if (data == nullptr) return sight;  // not loaded: drawn as its fallback, until it is
        sight.loaded = true;
        sight.texels = data->modifications_counter();
        sight.sampler = data->sampler_properties_modifications();
        drawn_by_gpu = data->is_render_target();
    }
    if (!drawn_by_gpu) return sight;
    const cache::TextureRenderData* gpu = in.texture_cache.get(in.server, in.resource_manager, texture);
    if (gpu == nullptr) return sight;
    const bool finished = std::ranges::any_of(
        in.finished_cubes,
        [&](const kelvane_graphics::GpuTexture& cube) { return cube == gpu->gpu_texture; });
    if (!finished) return std::nullopt;
    sight.drawn = gpu->gpu_texture.get();
    return sight;
}

std::optional<MaterialSight> material_sight(const FaceSightInputs& in,
                                            const kelvane_material::MaterialResource& material) {
    MaterialSight sight;
    sight.resource = material.untyped.identity();
    std::vector<cache::TextureResource> bound;
    std::optional<kelvane_material::shader::ShaderResource> shader;
    {
        const auto header = material.untyped.lock();
        const auto* data = header->state.is_ok()
                               ? dynamic_cast<const kelvane_material::Material*>(header->state.data())
                               : nullptr;
        if (data == nullptr) return sight;  // not drawn until it loads
        sight.loaded = true;
        sight.shader = data->shader.untyped.identity();
        shader = data->shader;
        sight.bindings = data->resource_bindings;
        for (const auto& [name, binding] : data->resource_bindings)
            if (const auto* texture = binding.as_texture(); texture != nullptr && texture->value)
                bound.push_back(*texture->value);
    }
    // A shader still loading draws nothing, until it has loaded.
    if (shader) sight.shader_loaded = shader->untyped.lock()->state.is_ok();
    // In the bindings' order, which a copy keeps; a texture is looked at
    // without its material's lock held.
    for (const cache::TextureResource& texture : bound) {
        auto seen = texture_sight(in, texture);
        if (!seen) return std::nullopt;
        sight.textures.push_back(*seen);
    }
    return sight;
}

std::uint64_t vertex_count_of(const SurfaceResource& surface, std::uint64_t& triangles) {
    const auto header = surface.untyped.lock();
    const auto* data = header->state.is_ok()
                           ? dynamic_cast<const scene::mesh::surface::SurfaceData*>(header->state.data())
                           : nullptr;
    if (data == nullptr) {
        triangles = 0;
        return 0;
    }
    triangles = data->geometry_buffer.modifications_count();
    return data->vertex_buffer.modifications_count();
}

std::optional<BundleSight> bundle_sight(const FaceSightInputs& in, const bundle::RenderDataBundle& b) {
    auto material = material_sight(in, b.material);
    if (!material) return std::nullopt;
    BundleSight sight;
    sight.material = std::move(*material);
    sight.surface = b.data.untyped.identity();
    sight.vertices = vertex_count_of(b.data, sight.triangles);
    sight.sort_index = b.sort_index;
    sight.render_path = b.render_path;
    sight.instances.reserve(b.instances.size());
    for (const SurfaceInstanceData& i : b.instances)
        sight.instances.push_back(
            {i.world_transform, i.bone_matrices, i.blend_shapes_weights, i.element_range});
    return sight;
}

// Whether the light draws a map of what casts its shadow, which may stand
// outside the face.
bool maps_its_shadow(const bundle::LightSource& light, const QualitySettings& quality) {
    if (!light.cast_shadows) return false;
    if (std::holds_alternative<lk::Spot>(light.kind)) return quality.spot_shadows_enabled;
    if (std::holds_alternative<lk::Point>(light.kind)) return quality.point_shadows_enabled;
    // The sun's cascades are drawn for cameras only.
    return false;
}

LightSight light_sight(const bundle::LightSource& light) {
    LightSight sight;
    sight.handle = light.handle;
    sight.kind = light.kind.index();
    std::visit(
        [&](const auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, lk::Spot>) {
                sight.shape = {k.full_cone_angle, k.hotspot_cone_angle, k.distance, k.shadow_bias};
                if (k.cookie_texture) sight.cookie = k.cookie_texture->untyped.identity();
            } else if constexpr (std::is_same_v<K, lk::Point>) {
                sight.shape = {k.radius, k.shadow_bias, 0.0f, 0.0f};
            } else if constexpr (std::is_same_v<K, lk::Directional>) {
                sight.cascades = k.csm_options;
            }
        },
        light.kind);
    sight.global_transform = light.global_transform;
    sight.local_scale = light.local_scale;
    sight.color = light.color;
    sight.intensity = light.intensity;
    sight.specular = light.specular;
    sight.relief = light.relief;
    sight.scatter = light.scatter;
    sight.scatter_enabled = light.scatter_enabled;
    sight.cast_shadows = light.cast_shadows;
    sight.box_occluders = light.box_occluders;
    sight.cylinder_occluders = light.cylinder_occluders;
    return sight;
}

}  // namespace

std::optional<FaceSight> face_sight(const FaceSightInputs& in) {
    if (in.extra_passes || in.quality.use_occlusion_culling || in.quality.use_light_occlusion_culling)
        return std::nullopt;
    if (!in.observer.reflection_probe_data || !in.observer.render_target) return std::nullopt;
    const ProbeFaceData& face = *in.observer.reflection_probe_data;
    const scene::Scene& scene = in.scene;

    FaceSight sight;
    sight.view_matrix = in.observer.observer_info.view_matrix;
    sight.projection_matrix = in.observer.observer_info.projection_matrix;
    sight.observer_position = in.observer.observer_info.observer_position;
    sight.z_near = in.observer.observer_info.z_near;
    sight.z_far = in.observer.observer_info.z_far;
    sight.render_mask = in.observer.render_mask.bits;
    sight.cube_face = face.cube_face;
    sight.environment_lighting_source = face.environment_lighting_source;
    sight.ambient_lighting_color = face.ambient_lighting_color;
    sight.target = in.observer.render_target->untyped.identity();

    sight.options = *scene.rendering_options;
    sight.clear_color = in.clear_color;
    sight.sky_box = *scene.sky_box;
    if (scene.sky_cache) {
        auto cache = material_sight(in, scene.sky_cache->material);
        if (!cache) return std::nullopt;
        sight.sky_cache = std::move(*cache);
        sight.sky_cache_clock = scene.sky_cache->clock;
    }
    for (const auto& probe : scene.hdri_probes) sight.hdri_probes.push_back(probe.untyped.identity());
    sight.hdri_probe_geometries = scene.hdri_probe_geometries;
    sight.active_hdri_probes = scene.active_hdri_probes;
    sight.hdri_probe_blend = scene.hdri_probe_blend;
    sight.lines = scene.drawing_context.lines;
    sight.quality = in.quality;
    sight.reflection_shade = in.reflection_shade;

    sight.bundles.reserve(in.storage.bundles.size());
    for (const bundle::RenderDataBundle& b : in.storage.bundles) {
        auto seen = bundle_sight(in, b);
        if (!seen) return std::nullopt;
        sight.bundles.push_back(std::move(*seen));
    }
    for (const bundle::LightSource& light : in.storage.light_sources) {
        if (maps_its_shadow(light, in.quality)) return std::nullopt;
        sight.lights.push_back(light_sight(light));
    }
    for (const auto& [handle, node] : scene.graph.pool().pairs()) {
        const auto* decal = node.cast<scene::decal::Decal>();
        if (decal == nullptr) continue;
        DecalSight seen{decal->base.global_transform, *decal->color, *decal->layer, std::nullopt,
                        std::nullopt};
        for (auto [texture, into] : {std::pair{&*decal->diffuse_texture, &seen.diffuse},
                                     std::pair{&*decal->normal_texture, &seen.normal}}) {
            if (!*texture) continue;
            auto read = texture_sight(in, **texture);
            if (!read) return std::nullopt;
            *into = *read;
        }
        sight.decals.push_back(std::move(seen));
    }
    return sight;
}

}  // namespace kelvane_impl::renderer
