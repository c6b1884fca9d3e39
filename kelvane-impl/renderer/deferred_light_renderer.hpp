#pragma once
// The renderer's deferred lighting: the shadow-map renderers every light of
// every view shares, kept for the renderer's life and brought in line with
// the quality settings when the player changes them.
//
//   auto lighting = DeferredLightRenderer::create(server, quality);
//   quality.spot_shadow_map_size = 512;
//   if (auto changed = lighting->apply_quality_settings(server, quality); !changed) ...
//
// What callers may rely on:
// - `create` makes the spot, the point and the cascaded shadow renderer in
//   that order, from the settings' sizes and precisions; the first failure
//   comes back.
// - `apply_quality_settings` re-creates a shadow renderer only when its size
//   or precision differs from the settings', in the order spot, point,
//   cascades; the others keep their maps. The first failure comes back at
//   once: the renderer that failed and the ones after it keep their old
//   size.

#include <expected>

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/quality.hpp"
#include "kelvane-impl/renderer/shadow/csm.hpp"
#include "kelvane-impl/renderer/shadow/point.hpp"
#include "kelvane-impl/renderer/shadow/spot.hpp"

namespace kelvane_impl::renderer {

class DeferredLightRenderer {
public:
    static kelvane_graphics::GpuResult<DeferredLightRenderer> create(kelvane_graphics::GraphicsServer& server,
                                                                     const QualitySettings& quality);

    std::expected<void, kelvane_graphics::FrameworkError> apply_quality_settings(
        kelvane_graphics::GraphicsServer& server, const QualitySettings& quality);

    shadow::SpotShadowMapRenderer spot_shadow_renderer;
    shadow::PointShadowMapRenderer point_shadow_renderer;
    shadow::CsmRenderer csm_renderer;
};

}  // namespace kelvane_impl::renderer
