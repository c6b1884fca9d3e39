#include "kelvane-impl/renderer/bundle/uniform_blocks.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string_view>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "kelvane-core/hash/fast_hasher.hpp"
#include "kelvane-core/log/log.hpp"
#include "kelvane-core/reflect/interface.hpp"
#include "kelvane-impl/renderer/bundle/resource_lock.hpp"
#include "kelvane-impl/renderer/cache/property_block.hpp"
#include "kelvane-material/shader/shader.hpp"

namespace kelvane_impl::renderer::bundle {

namespace gp = kelvane_graphics::gpu_program;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_graphics::UniformBuffer;

namespace {

// The reach that sorts a light: how far inside its sphere or cone range the
// observer stands (negative inside).
std::optional<float> block_light_reach(const LightSource& light) {
    if (const auto* spot = std::get_if<light_source_kind::Spot>(&light.kind)) return spot->distance;
    if (const auto* point = std::get_if<light_source_kind::Point>(&light.kind)) return point->radius;
    return std::nullopt;
}

// IEEE-754 total order of 32-bit floats as signed integers: negative numbers
// below positive ones, a positive NaN above everything.
std::int32_t total_order_bits(float value) {
    const auto bits = std::bit_cast<std::int32_t>(value);
    return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

float linear_channel(std::uint8_t c) {
    return std::clamp(std::pow(static_cast<float>(c) / 255.0f, 2.2f), 0.0f, 1.0f);
}

// Logs once per surface that a mesh's instance is over the block's room.
void report_instance_overflow(const SurfaceResource& data, std::size_t bones, std::size_t weights) {
    const std::uint64_t id = kelvane_core::hash::hash_text(
        fmt::format("instance-limits:{}", data.untyped.resource_uuid().to_string()));
    Log::writeln_once(
        id, MessageKind::Error,
        fmt::format("Surface {} has {} bone matrices and {} blend shape weights in one instance; "
                    "a draw takes at most {} and {}, the rest are left out.",
                    data.untyped.resource_uuid().to_string(), bones, weights, max_bone_matrices,
                    max_blend_shape_weights));
}

UniformBlockLocation allocate(UniformMemoryAllocator& allocator, std::span<const std::uint8_t> bytes) {
    return allocator.allocate_bytes(bytes);
}

}  // namespace

void write_material_group(const gp::ShaderResourceDefinition& resource,
                          std::span<const gp::ShaderProperty> properties,
                          const kelvane_material::Material& material, cache::StagingBuffer& out) {
    const kelvane_material::MaterialResourceBinding* binding = material.binding_ref(resource.name);
    const kelvane_material::MaterialPropertyGroup* group =
        binding != nullptr ? binding->as_property_group() : nullptr;
    for (const gp::ShaderProperty& property : properties) {
        const kelvane_material::MaterialProperty* value =
            group != nullptr ? group->property_ref(property.name) : nullptr;
        if (value != nullptr && cache::write_bound_value(property, value->as_ref(), out)) continue;
        if (value != nullptr) {
            Log::writeln(
                MessageKind::Error,
                fmt::format("Unable to use material property {} because of mismatching types."
                            "Expected {} got {}. Fallback to shader default value.",
                            property.name.text(), kelvane_core::reflect::Ref::of(property).debug_text(),
                            value->as_ref().debug()));
        }
        cache::write_shader_values(std::span<const gp::ShaderProperty>(&property, 1), out);
    }
}

std::vector<const LightSource*> lights_in_block_order(std::span<const LightSource> lights,
                                                      const glm::vec3& observer_position) {
    std::vector<std::pair<float, const LightSource*>> keyed;
    for (const LightSource& light : lights) {
        const std::optional<float> reach = block_light_reach(light);
        if (!reach) continue;
        keyed.emplace_back(glm::distance(light.position, observer_position) - *reach, &light);
    }
    // Stable: lights at one distance keep the storage's (pool) order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return total_order_bits(a.first) < total_order_bits(b.first);
    });
    std::vector<const LightSource*> out;
    out.reserve(keyed.size());
    for (const auto& [key, light] : keyed) out.push_back(light);
    return out;
}

SmallBlock camera_block(const ObserverInfo& observer) {
    glm::vec3 up(0.0f);
    glm::vec3 side(0.0f);
    // A view without an inverse (a collapsed camera) gives no axes.
    if (glm::determinant(observer.view_matrix) != 0.0f) {
        const glm::mat4 inverse = glm::inverse(observer.view_matrix);
        up = glm::vec3(inverse[1]);
        side = glm::vec3(inverse[0]);
    }
    UniformBuffer<512> out;
    out.push(observer.projection_matrix * observer.view_matrix)
        .push(observer.observer_position)
        .push(up)
        .push(side)
        .push(observer.z_near)
        .push(observer.z_far)
        .push(observer.z_far - observer.z_near);
    return out.finish();
}

LightsBlock lights_block(std::span<const LightSource> lights, const glm::vec3& observer_position) {
    const std::vector<const LightSource*> ordered = lights_in_block_order(lights, observer_position);
    const std::size_t count = std::min(ordered.size(), max_block_lights);
    std::array<glm::vec4, max_block_lights> color_radius{};
    std::array<glm::vec2, max_block_lights> parameters{};
    std::array<glm::vec3, max_block_lights> positions{};
    std::array<glm::vec3, max_block_lights> directions{};
    for (std::size_t i = 0; i < count; ++i) {
        const LightSource& light = *ordered[i];
        const glm::vec3 color(linear_channel(light.color.r), linear_channel(light.color.g),
                              linear_channel(light.color.b));
        color_radius[i] = glm::vec4(color * light.intensity, *block_light_reach(light));
        if (const auto* spot = std::get_if<light_source_kind::Spot>(&light.kind)) {
            parameters[i] = {std::cos(spot->hotspot_cone_angle * 0.5f),
                             std::cos(spot->full_cone_angle * 0.5f)};
        } else {
            parameters[i] = {-1.0f, -1.0f};
        }
        positions[i] = light.position;
        const float length = glm::length(light.up_vector);
        const glm::vec3 axis =
            length > 1.1920929e-7f ? light.up_vector / length : glm::vec3(0.0f, 1.0f, 0.0f);
        // The length carries the specular factor to the shader.
        directions[i] = axis * (1.0f + std::clamp(light.specular, 0.0f, 1.0f));
    }
    UniformBuffer<2048> out;
    out.push(static_cast<std::int32_t>(count))
        .push_slice_with_max_size(std::span<const glm::vec4>(color_radius), max_block_lights)
        .push_slice_with_max_size(std::span<const glm::vec2>(parameters), max_block_lights)
        .push_slice_with_max_size(std::span<const glm::vec3>(positions), max_block_lights)
        .push_slice_with_max_size(std::span<const glm::vec3>(directions), max_block_lights);
    return out.finish();
}

SmallBlock graphics_settings_block(bool use_pom) {
    UniformBuffer<512> out;
    out.push(use_pom);
    return out.finish();
}

SmallBlock cascaded_shadow_block(const CascadedShadowData* data) {
    const CascadedShadowData none;
    const CascadedShadowData& d = data != nullptr ? *data : none;
    UniformBuffer<512> out;
    out.push_slice_with_max_size(std::span<const glm::mat4>(d.view_projection_matrices), 3)
        .push_slice_with_max_size(std::span<const float>(d.cascade_distances), 3)
        .push(d.shadow_bias)
        .push(d.shadows_enabled)
        .push(d.soft_shadows);
    return out.finish();
}

SmallBlock image_based_lighting_block(const ImageBasedLightingData* data) {
    const ImageBasedLightingData none;
    const ImageBasedLightingData& d = data != nullptr ? *data : none;
    UniformBuffer<512> out;
    out.push(d.blend_factor).push(d.present);
    for (const ProbeBounds& probe : d.probes) {
        out.push(probe.bounds_min)
            .push(probe.bounds_max)
            .push(probe.capture_position)
            .push(probe.present ? 1.0f : 0.0f);
    }
    return out.finish();
}

SmallBlock light_data_block(const glm::vec3& light_position, Color ambient_light_color) {
    UniformBuffer<512> out;
    out.push(light_position).push(ambient_light_color);
    return out.finish();
}

InstanceBlock instance_block(const SurfaceInstanceData& instance, const glm::mat4& view_projection) {
    const std::size_t weight_count = std::min(instance.blend_shapes_weights.size(), max_blend_shape_weights);
    std::array<glm::vec4, max_blend_shape_weights / 4> weights{};
    for (std::size_t k = 0; k < weight_count; ++k)
        weights[k / 4][static_cast<int>(k % 4)] = instance.blend_shapes_weights[k];
    UniformBuffer<1024> out;
    out.push(instance.world_transform)
        .push(view_projection * instance.world_transform)
        .push(static_cast<std::int32_t>(weight_count))
        .push(!instance.bone_matrices.empty())
        .push_slice_with_max_size(std::span<const glm::vec4>(weights), weights.size());
    return out.finish();
}

BoneBlock bone_block(std::span<const glm::mat4> bone_matrices) {
    UniformBuffer<16384> out;
    out.push_slice_with_max_size(bone_matrices, max_bone_matrices);
    return out.finish();
}

GlobalUniformBlocks write_global_uniform_blocks(const RenderDataBundleStorage& storage,
                                                BundleRenderContext& context) {
    UniformMemoryAllocator& allocator = context.uniform_memory_allocator;
    const ObserverInfo& observer = storage.observer_info;
    GlobalUniformBlocks out;
    out.lights = allocate(allocator, lights_block(storage.light_sources, observer.observer_position).bytes());
    out.camera = allocate(allocator, camera_block(observer).bytes());
    out.graphics_settings = allocate(allocator, graphics_settings_block(context.use_pom).bytes());
    out.cascaded_shadow_data =
        allocate(allocator, cascaded_shadow_block(context.cascaded_shadow_data).bytes());
    out.image_based_lighting =
        allocate(allocator, image_based_lighting_block(context.image_based_lighting).bytes());
    return out;
}

std::optional<BundleUniformData> write_uniforms(const RenderDataBundle& bundle,
                                                const glm::mat4& view_projection,
                                                BundleRenderContext& context) {
    const auto material_guard = bundle.material.untyped.lock();
    const auto* material = loaded_data<kelvane_material::Material>(material_guard);
    if (material == nullptr) return std::nullopt;
    const auto shader_guard = material->shader.untyped.lock();
    const auto* shader = loaded_data<kelvane_material::shader::Shader>(shader_guard);
    if (shader == nullptr) return std::nullopt;

    UniformMemoryAllocator& allocator = context.uniform_memory_allocator;
    BundleUniformData out;
    for (const gp::ShaderResourceDefinition& resource : shader->definition.resources) {
        const auto* group = std::get_if<gp::resource_kind::PropertyGroup>(&resource.kind);
        if (group == nullptr || resource.name.text().starts_with("kelvane_")) continue;
        cache::StagingBuffer staging;
        write_material_group(resource, group->properties, *material, staging);
        if (staging.len() == 0) continue;
        const auto block = staging.finish();
        out.material_property_groups.emplace_back(resource.binding, allocate(allocator, block.bytes()));
    }

    out.light_data =
        allocate(allocator, light_data_block(context.light_position, context.ambient_light_color).bytes());

    out.instances.reserve(bundle.instances.size());
    for (const SurfaceInstanceData& instance : bundle.instances) {
        if (instance.bone_matrices.size() > max_bone_matrices ||
            instance.blend_shapes_weights.size() > max_blend_shape_weights) {
            report_instance_overflow(bundle.data, instance.bone_matrices.size(),
                                     instance.blend_shapes_weights.size());
        }
        InstanceUniformData data;
        data.instance = allocate(allocator, instance_block(instance, view_projection).bytes());
        if (!instance.bone_matrices.empty()) {
            const BoneBlock bones = bone_block(instance.bone_matrices);
            kelvane_core::hash::FastHasher hasher;
            hasher.write_bytes(bones.bytes().data(), bones.len());
            const std::uint64_t hash = hasher.finish();
            // Copies of one animated model in one pose share their block.
            if (auto shared = allocator.find_shared(hash, bones.bytes())) {
                data.bone_matrices = *shared;
            } else {
                data.bone_matrices = allocate(allocator, bones.bytes());
                allocator.remember_shared(hash, *data.bone_matrices);
            }
        }
        out.instances.push_back(data);
    }
    return out;
}

}  // namespace kelvane_impl::renderer::bundle
