#include "kelvane-impl/renderer/shadow/shadow_map.hpp"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "kelvane-impl/renderer/bundle/storage.hpp"

namespace kelvane_impl::renderer::shadow {

kelvane_graphics::PixelKind depth_pixel_kind(ShadowMapPrecision precision) {
    return precision == ShadowMapPrecision::Half ? kelvane_graphics::PixelKind::D16
                                                 : kelvane_graphics::PixelKind::D32F;
}

std::size_t level_edge(std::size_t size, std::size_t level) {
    return std::max<std::size_t>(size >> level, 1);
}

bool reach_makes_a_map(float reach) {
    constexpr float epsilon = 1.1920929e-7f;
    if (!std::isfinite(reach)) return false;
    const float apart = std::abs(reach - shadow_z_near);
    return apart > epsilon * std::max(std::abs(reach), shadow_z_near);
}

std::size_t shadow_map_level(float distance, float shadows_distance, bool observer_within_reach) {
    if (observer_within_reach || distance < 0.2f * shadows_distance) return 0;
    if (distance > 0.2f * shadows_distance && distance < 0.4f * shadows_distance) return 1;
    return 2;
}

glm::mat4 spot_view_matrix(glm::vec3 position, glm::vec3 y_axis, glm::vec3 z_axis) {
    constexpr float epsilon = 1.1920929e-7f;
    const glm::vec3 y = glm::length(y_axis) <= epsilon ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::normalize(y_axis);
    const glm::vec3 up =
        glm::length(z_axis) <= epsilon ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::normalize(z_axis);
    return glm::lookAtRH(position, position - y, up);
}

glm::mat4 spot_projection_matrix(float full_cone_angle, float reach) {
    return glm::perspectiveRH_NO(full_cone_angle, 1.0f, shadow_z_near, reach);
}

kelvane_graphics::Viewport edge_viewport(std::size_t edge) {
    const auto e = static_cast<std::int32_t>(std::min<std::size_t>(edge, INT32_MAX));
    return kelvane_graphics::Viewport{{0, 0}, {e, e}};
}

GpuResult<RenderPassStatistics> draw_shadow_view(kelvane_graphics::GraphicsServer& server,
                                                 scene::graph::Graph& graph, const ShadowDrawCaches& caches,
                                                 BitMask render_mask, float elapsed_time,
                                                 const ShadowView& view) {
    const bundle::RenderDataBundleStorage storage = bundle::RenderDataBundleStorage::from_graph(
        graph, render_mask, view.observer, view.pass, false, elapsed_time, caches.dynamic_surfaces);
    bundle::BundleDrawContext context{
        {caches.uniform_memory_allocator, view.light_position, kelvane_core::color::Color{255, 255, 255, 255},
         nullptr, nullptr, false},
        server,
        caches.texture_cache,
        caches.resource_manager,
        caches.renderer_resources,
        view.pass,
        view.target,
        edge_viewport(view.edge),
        nullptr,
        nullptr,
    };
    return bundle::render_to_frame_buffer(storage, caches.geometry_cache, caches.shader_cache,
                                          bundle::every_bundle, bundle::every_instance, context);
}

}  // namespace kelvane_impl::renderer::shadow
