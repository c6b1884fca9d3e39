#include "kelvane-impl/renderer/capture_distance.hpp"

#include <algorithm>
#include <array>

#include "kelvane-impl/renderer/decal_pass.hpp"
#include "kelvane-impl/renderer/gbuffer.hpp"

namespace kelvane_impl::renderer::capture_distance {

namespace kg = kelvane_graphics;

kg::GpuResult<kg::RenderPassStatistics> render(kg::GraphicsServer& server, const Observer& observer,
                                               const kg::GpuTexture& depth, const kg::GpuFrameBuffer& target,
                                               const RendererResources& resources,
                                               cache::UniformBufferCache& uniform_buffers) {
    const auto scope = server.begin_scope("CaptureDistance");
    const glm::mat4 world_view_projection =
        make_viewport_matrix(static_cast<std::uint32_t>(std::max(observer.viewport.size.x, 1)),
                             static_cast<std::uint32_t>(std::max(observer.viewport.size.y, 1)));
    const glm::mat4 inverse_view_projection = inverse_or_zero(observer.observer_info.view_projection_matrix);
    const glm::vec3 camera_position = observer.observer_info.observer_position;
    const float scale = distance_scale;
    const cache::PropertyGroup<4> properties(std::array{
        cache::NamedValue<cache::MaterialPropertyRef>{cache::ImmutableString("worldViewProjection"),
                                                      {&world_view_projection}},
        cache::NamedValue<cache::MaterialPropertyRef>{cache::ImmutableString("invViewProj"),
                                                      {&inverse_view_projection}},
        cache::NamedValue<cache::MaterialPropertyRef>{cache::ImmutableString("cameraPosition"),
                                                      {&camera_position}},
        cache::NamedValue<cache::MaterialPropertyRef>{cache::ImmutableString("distanceScale"), {&scale}},
    });
    const cache::RenderMaterial<2> material(std::array{
        cache::NamedValue<cache::GpuResourceBinding>{
            cache::ImmutableString("depthTexture"),
            cache::GpuResourceBinding::texture(depth, resources.nearest_clamp_sampler)},
        cache::NamedValue<cache::GpuResourceBinding>{cache::ImmutableString("properties"),
                                                     cache::GpuResourceBinding::property_group(properties)},
    });
    auto drawn = resources.shaders.capture_distance.run_pass(cache::ImmutableString("Primary"), target,
                                                             resources.quad, observer.viewport, material,
                                                             uniform_buffers, kg::element_range::Full{});
    if (!drawn) return std::unexpected(std::move(drawn.error()));
    kg::RenderPassStatistics statistics;
    statistics += *drawn;
    return statistics;
}

}  // namespace kelvane_impl::renderer::capture_distance
