#include "kelvane-impl/renderer/decal_pass.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/gtc/matrix_inverse.hpp>

#include "kelvane-impl/scene/decal/decal.hpp"
#include "kelvane-impl/scene/graph/graph.hpp"

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;
using cache::GpuResourceBinding;
using cache::ImmutableString;
using cache::MaterialPropertyRef;
using cache::NamedValue;

glm::mat4 inverse_or_zero(const glm::mat4& matrix) {
    const float determinant = glm::determinant(matrix);
    if (determinant == 0.0f || !std::isfinite(determinant)) return glm::mat4(0.0f);
    return glm::inverse(matrix);
}

glm::vec4 decal_color(kelvane_core::color::Color color) {
    const auto linear = [](std::uint8_t channel) {
        return std::clamp(std::pow(static_cast<float>(channel) / 255.0f, 2.2f), 0.0f, 1.0f);
    };
    return {linear(color.r), linear(color.g), linear(color.b), static_cast<float>(color.a) / 255.0f};
}

DecalUniforms decal_uniforms(const glm::mat4& view_projection, const glm::mat4& decal_global_transform,
                             std::uint32_t width, std::uint32_t height, kelvane_core::color::Color color,
                             std::uint8_t layer) {
    return DecalUniforms{view_projection * decal_global_transform,
                         inverse_or_zero(view_projection),
                         inverse_or_zero(decal_global_transform),
                         glm::vec2(static_cast<float>(width), static_cast<float>(height)),
                         decal_color(color),
                         layer};
}

namespace {

// The texture's GPU copy, or the placeholder with the linear clamp sampler.
GpuResourceBinding texture_or(
    kg::GraphicsServer& server, cache::TextureCache& texture_cache,
    const kelvane_resource::ResourceManager& manager,
    const std::optional<kelvane_texture::texture_resource::TextureResource>& texture,
    const kg::GpuTexture& placeholder, const RendererResources& resources) {
    if (texture) {
        if (const cache::TextureRenderData* data = texture_cache.get(server, manager, *texture))
            return GpuResourceBinding::texture(data->gpu_texture, data->gpu_sampler);
    }
    return GpuResourceBinding::texture(placeholder, resources.linear_clamp_sampler);
}

}  // namespace

kg::GpuResult<kg::RenderPassStatistics> draw_decals(
    kg::GraphicsServer& server, const scene::graph::Graph& graph, const glm::mat4& view_projection,
    const DecalTargets& targets, cache::TextureCache& texture_cache,
    const kelvane_resource::ResourceManager& resource_manager, const RendererResources& resources,
    cache::UniformBufferCache& uniform_buffers) {
    static const ImmutableString pass("Primary");
    static const ImmutableString scene_depth_name("sceneDepth");
    static const ImmutableString diffuse_name("diffuseTexture");
    static const ImmutableString normal_name("normalTexture");
    static const ImmutableString mask_name("decalMask");
    static const ImmutableString properties_name("properties");
    static const ImmutableString world_view_projection_name("worldViewProjection");
    static const ImmutableString inv_view_proj_name("invViewProj");
    static const ImmutableString inv_world_decal_name("invWorldDecal");
    static const ImmutableString resolution_name("resolution");
    static const ImmutableString color_name("color");
    static const ImmutableString layer_index_name("layerIndex");

    const kg::Viewport viewport{
        {0, 0}, {static_cast<std::int32_t>(targets.width), static_cast<std::int32_t>(targets.height)}};
    kg::RenderPassStatistics statistics;
    for (const auto& [handle, node] : graph.pool().pairs()) {
        const auto* decal = node.cast<scene::decal::Decal>();
        if (decal == nullptr) continue;
        const DecalUniforms uniforms =
            decal_uniforms(view_projection, decal->base.global_transform, targets.width, targets.height,
                           *decal->color, *decal->layer);
        const cache::PropertyGroup<6> properties(std::array{
            NamedValue<MaterialPropertyRef>{world_view_projection_name,
                                            MaterialPropertyRef{&uniforms.world_view_projection}},
            NamedValue<MaterialPropertyRef>{inv_view_proj_name, MaterialPropertyRef{&uniforms.inv_view_proj}},
            NamedValue<MaterialPropertyRef>{inv_world_decal_name,
                                            MaterialPropertyRef{&uniforms.inv_world_decal}},
            NamedValue<MaterialPropertyRef>{resolution_name, MaterialPropertyRef{&uniforms.resolution}},
            NamedValue<MaterialPropertyRef>{color_name, MaterialPropertyRef{&uniforms.color}},
            NamedValue<MaterialPropertyRef>{layer_index_name, MaterialPropertyRef{&uniforms.layer_index}},
        });
        const cache::RenderMaterial<5> material(std::array{
            NamedValue<GpuResourceBinding>{
                scene_depth_name,
                GpuResourceBinding::texture(targets.scene_depth, resources.nearest_clamp_sampler)},
            NamedValue<GpuResourceBinding>{
                diffuse_name, texture_or(server, texture_cache, resource_manager, *decal->diffuse_texture,
                                         resources.white_dummy, resources)},
            NamedValue<GpuResourceBinding>{
                normal_name, texture_or(server, texture_cache, resource_manager, *decal->normal_texture,
                                        resources.normal_dummy, resources)},
            NamedValue<GpuResourceBinding>{
                mask_name, GpuResourceBinding::texture(targets.decal_mask, resources.nearest_clamp_sampler)},
            NamedValue<GpuResourceBinding>{properties_name, GpuResourceBinding::property_group(properties)},
        });
        auto drawn =
            resources.shaders.decal.run_pass(pass, targets.decal_frame_buffer, resources.cube, viewport,
                                             material, uniform_buffers, kg::element_range::Full{});
        if (!drawn) return std::unexpected(std::move(drawn.error()));
        statistics += *drawn;
    }
    return statistics;
}

}  // namespace kelvane_impl::renderer
