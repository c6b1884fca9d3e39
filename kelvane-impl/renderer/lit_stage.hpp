#pragma once
// The lighting half of a view's chain as the game shows it, in place of the
// unlit stand-in: the scene's sky cache painted a band per frame, every
// view's geometry buffer lit into its HDR frame by the deferred lighting,
// and a probe face's capture distances written into its frame's alpha. It
// gives every view its ambient occlusion renderer and irradiance
// convolution, and keeps the renderer-wide deferred lighting (shadow maps,
// volumes) for its own life.
//
//   auto stages = ObserverStages::unlit(server);
//   stages->lighting = *deferred_lighting_stage(server, quality);   // the unlit post half stays
//
// What callers may rely on:
// - Views are lit over their whole buffers (0, 0, width, height).
// - A quality change hands |`ssao_radius`| to every view's ambient
//   occlusion renderer first, then re-creates the spot, point and cascade
//   shadow renderers whose size or precision changed; the first failure
//   comes back, the radius already handed on.

#include <memory>

#include "kelvane-impl/renderer/deferred_light_renderer.hpp"
#include "kelvane-impl/renderer/stages.hpp"

namespace kelvane_impl::renderer {

// The lighting half, its shadow renderers made from `quality`.
GpuResult<std::unique_ptr<ObserverLightingStage>> deferred_lighting_stage(GraphicsServer& server,
                                                                          const QualitySettings& quality);

// The deferred lighting inside a stage made by `deferred_lighting_stage`;
// null for any other stage.
DeferredLightRenderer* deferred_light_renderer_of(ObserverLightingStage& stage);

}  // namespace kelvane_impl::renderer
