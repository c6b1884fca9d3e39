#include "kelvane-impl/renderer/light_volume.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/renderer/pass_inputs.hpp"
#include "kelvane-impl/scene/mesh/surface/data.hpp"

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;
namespace in = pass_inputs;
using cache::ImmutableString;
using scene::mesh::surface::SurfaceData;

namespace {

struct VolumeNames {
    ImmutableString pass{"Primary"};
    ImmutableString properties{"properties"};
    ImmutableString world_view_projection{"worldViewProjection"};
    ImmutableString inv_proj{"invProj"};
    ImmutableString light_position{"lightPosition"};
    ImmutableString light_direction{"lightDirection"};
    ImmutableString light_color{"lightColor"};
    ImmutableString scatter_factor{"scatterFactor"};
    ImmutableString intensity{"intensity"};
    ImmutableString light_radius{"lightRadius"};
    ImmutableString cone_angle_cos{"coneAngleCos"};
    ImmutableString depth_sampler{"depthSampler"};
};

const VolumeNames& volume_names() {
    static const VolumeNames names;
    return names;
}

// The point (w = 1) or direction (w = 0) in view space, divided by its w
// unless that is exactly 0.
glm::vec3 into_view(const glm::mat4& view, glm::vec4 p) {
    const glm::vec4 q = view * p;
    return q.w != 0.0f ? glm::vec3(q) / q.w : glm::vec3(q);
}

// Marks the volume's footprint: every fragment fails the test against the
// cleared stencil and its fail action writes 255.
GpuResult<kg::DrawCallStatistics> draw_marker(const LightVolumeContext& context,
                                              const GpuGeometryBuffer& shape, const glm::mat4& world) {
    const VolumeNames& names = volume_names();
    const glm::mat4 world_view_projection = context.view_projection_matrix * world;
    const cache::PropertyGroup<1> properties(
        std::array{in::value(names.world_view_projection, world_view_projection)});
    const cache::RenderMaterial<1> material(std::array{in::group(names.properties, properties)});
    return context.resources.shaders.volume_marker_volume.run_pass(
        names.pass, context.frame_buffer, shape, context.viewport, material, context.uniform_buffers,
        kg::element_range::Full{});
}

}  // namespace

float linear_light_channel(std::uint8_t channel) {
    return std::clamp(std::pow(static_cast<float>(channel) / 255.0f, 2.2f), 0.0f, 1.0f);
}

GpuResult<LightVolumeRenderer> LightVolumeRenderer::create(GraphicsServer& server) {
    LightVolumeRenderer renderer;
    const glm::mat4 lowered = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, -1.0f, 0.0f));
    auto cone = cache::from_surface_data("Cone", SurfaceData::make_cone(16, 1.0f, lowered), server);
    if (!cone) return std::unexpected(std::move(cone.error()));
    renderer.cone = std::move(*cone);
    auto sphere =
        cache::from_surface_data("Sphere", SurfaceData::make_sphere(8, 8, 1.0f, glm::mat4(1.0f)), server);
    if (!sphere) return std::unexpected(std::move(sphere.error()));
    renderer.sphere = std::move(*sphere);
    return renderer;
}

GpuResult<RenderPassStatistics> LightVolumeRenderer::render_volume(const LightVolumeContext& context) const {
    const bundle::LightSource& light = context.light;
    const auto* spot = std::get_if<bundle::light_source_kind::Spot>(&light.kind);
    const auto* point = std::get_if<bundle::light_source_kind::Point>(&light.kind);
    if (spot == nullptr && point == nullptr) return RenderPassStatistics{};

    const VolumeNames& names = volume_names();
    const kg::RenderingScope scope = context.server.begin_scope("LightVolume");
    const glm::mat4 screen =
        make_viewport_matrix(static_cast<std::uint32_t>(std::max(context.viewport.size.x, 1)),
                             static_cast<std::uint32_t>(std::max(context.viewport.size.y, 1)));
    const glm::vec3 light_position = into_view(context.view_matrix, glm::vec4(light.position, 1.0f));
    const glm::vec3 light_color(linear_light_channel(light.color.r), linear_light_channel(light.color.g),
                                linear_light_channel(light.color.b));
    const float intensity = light.intensity;
    const glm::vec3 scatter = light.scatter;
    const kg::GpuTexture& depth = context.gbuffer.depth_texture();

    context.frame_buffer->clear(context.viewport, std::nullopt, std::nullopt, 0);
    RenderPassStatistics statistics;

    if (point != nullptr) {
        const float radius = point->radius;
        const glm::mat4 world =
            glm::scale(glm::translate(glm::mat4(1.0f), light.position), glm::vec3(1.05f * radius));
        auto marked = draw_marker(context, sphere, world);
        if (!marked) return std::unexpected(std::move(marked.error()));
        statistics += *marked;

        const cache::PropertyGroup<7> properties(std::array{
            in::value(names.world_view_projection, screen),
            in::value(names.inv_proj, context.inverse_projection_matrix),
            in::value(names.light_position, light_position),
            in::value(names.light_color, light_color),
            in::value(names.scatter_factor, scatter),
            in::value(names.intensity, intensity),
            in::value(names.light_radius, radius),
        });
        const cache::RenderMaterial<2> material(std::array{
            in::texture(names.depth_sampler, depth, context.resources.nearest_clamp_sampler),
            in::group(names.properties, properties),
        });
        auto drawn = context.resources.shaders.point_volumetric.run_pass(
            names.pass, context.frame_buffer, context.resources.quad, context.viewport, material,
            context.uniform_buffers, kg::element_range::Full{});
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        statistics += *drawn;
        return statistics;
    }

    // One degree wider than the lit cone, apex at the light, base at its
    // distance along the light's −Y.
    const float half_angle = spot->full_cone_angle * 0.5f;
    const float distance = spot->distance;
    const float base_radius = distance * std::tan(half_angle + glm::radians(1.0f));
    // The node's rotation; a light whose node has gone since it was collected
    // keeps the rotation its record carries.
    const glm::mat4 rotation =
        context.graph.is_valid_handle(light.handle)
            ? glm::mat4(glm::mat3(context.graph.global_transform_no_scale(light.handle)))
            : glm::mat4(glm::mat3(glm::normalize(glm::vec3(light.global_transform[0])),
                                  glm::normalize(glm::vec3(light.global_transform[1])),
                                  glm::normalize(glm::vec3(light.global_transform[2]))));
    const glm::mat4 world = glm::translate(glm::mat4(1.0f), light.position) * rotation *
                            glm::scale(glm::mat4(1.0f), glm::vec3(base_radius, distance, base_radius));
    const float up_length = glm::length(light.up_vector);
    const glm::vec3 up =
        up_length > 1.1920929e-7f ? light.up_vector / up_length : glm::vec3(0.0f, 0.0f, 1.0f);
    const glm::vec3 light_direction = into_view(context.view_matrix, glm::vec4(-up, 0.0f));
    const float cone_angle_cos = std::cos(half_angle);

    auto marked = draw_marker(context, cone, world);
    if (!marked) return std::unexpected(std::move(marked.error()));
    statistics += *marked;

    const cache::PropertyGroup<8> properties(std::array{
        in::value(names.world_view_projection, screen),
        in::value(names.inv_proj, context.inverse_projection_matrix),
        in::value(names.light_position, light_position),
        in::value(names.light_direction, light_direction),
        in::value(names.light_color, light_color),
        in::value(names.scatter_factor, scatter),
        in::value(names.intensity, intensity),
        in::value(names.cone_angle_cos, cone_angle_cos),
    });
    const cache::RenderMaterial<2> material(std::array{
        in::texture(names.depth_sampler, depth, context.resources.nearest_clamp_sampler),
        in::group(names.properties, properties),
    });
    auto drawn = context.resources.shaders.spot_volumetric.run_pass(
        names.pass, context.frame_buffer, context.resources.quad, context.viewport, material,
        context.uniform_buffers, kg::element_range::Full{});
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    statistics += *drawn;
    return statistics;
}

}  // namespace kelvane_impl::renderer
