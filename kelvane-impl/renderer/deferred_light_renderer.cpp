#include "kelvane-impl/renderer/deferred_light_renderer.hpp"

#include <utility>

namespace kelvane_impl::renderer {

namespace kg = kelvane_graphics;

namespace {

// The renderer is replaced only once its successor exists, so a refusal
// leaves the old maps drawing; an unchanged one keeps its maps.
template <class ShadowRenderer>
std::expected<void, kg::FrameworkError> remake_shadow_renderer_if_changed(kg::GraphicsServer& server,
                                                                          ShadowRenderer& renderer,
                                                                          std::size_t size,
                                                                          ShadowMapPrecision precision) {
    if (renderer.size() == size && renderer.precision() == precision) return {};
    auto made = ShadowRenderer::create(server, size, precision);
    if (!made) return std::unexpected(std::move(made.error()));
    renderer = std::move(*made);
    return {};
}

}  // namespace

kg::GpuResult<DeferredLightRenderer> DeferredLightRenderer::create(kg::GraphicsServer& server,
                                                                   const QualitySettings& quality) {
    auto spot = shadow::SpotShadowMapRenderer::create(server, quality.spot_shadow_map_size,
                                                      quality.spot_shadow_map_precision);
    if (!spot) return std::unexpected(std::move(spot.error()));
    auto point = shadow::PointShadowMapRenderer::create(server, quality.point_shadow_map_size,
                                                        quality.point_shadow_map_precision);
    if (!point) return std::unexpected(std::move(point.error()));
    auto csm =
        shadow::CsmRenderer::create(server, quality.csm_shadow_map_size, quality.csm_shadow_map_precision);
    if (!csm) return std::unexpected(std::move(csm.error()));
    return DeferredLightRenderer{std::move(*spot), std::move(*point), std::move(*csm)};
}

std::expected<void, kg::FrameworkError> DeferredLightRenderer::apply_quality_settings(
    kg::GraphicsServer& server, const QualitySettings& quality) {
    if (auto spot = remake_shadow_renderer_if_changed(
            server, spot_shadow_renderer, quality.spot_shadow_map_size, quality.spot_shadow_map_precision);
        !spot)
        return spot;
    if (auto point = remake_shadow_renderer_if_changed(
            server, point_shadow_renderer, quality.point_shadow_map_size, quality.point_shadow_map_precision);
        !point)
        return point;
    return remake_shadow_renderer_if_changed(server, csm_renderer, quality.csm_shadow_map_size,
                                             quality.csm_shadow_map_precision);
}

}  // namespace kelvane_impl::renderer
