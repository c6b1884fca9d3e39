#pragma once
// The post half of a view's chain as the game shows it, in place of the
// unlit stand-in's plain sRGB encoding: depth of field on the lit HDR
// frame, tone mapping into LDR work frame 0 and, while the quality
// settings' `use_fxaa` is on, FXAA into work frame 1 (the last of the two
// draws into the frame the view chain names instead, when it names one). Every view's buffers
// get the HDR renderer and (all but a cube's) the depth-of-field buffers.
//
//   auto stages = ObserverStages::unlit(server);
//   stages->post = post_effects_stage();   // the unlit lighting half stays
//
// What callers may rely on:
// - Each pass works on the whole of the view's buffers (the container's
//   frame), whatever the observer's viewport.
// - Depth of field reads the scene's `dof_strength` and `dof_start` from
//   its rendering options and draws nothing for a container without
//   depth-of-field buffers; when it is due is the view chain's decision.
// - Tone mapping of a container made without this stage's HDR renderer is
//   an error, not a silent black frame.

#include <memory>

#include "kelvane-impl/renderer/stages.hpp"

namespace kelvane_impl::renderer {

std::unique_ptr<ObserverPostStage> post_effects_stage();

}  // namespace kelvane_impl::renderer
