#pragma once
// Where the mirror box rig meets the client's frame: before rendering it
// hangs the ball once and keeps its reflection bound to the car's capture;
// the camera takes the choreography's pose; in the frame tail of the update
// the frames the timeline wants are read back, saved or measured, through
// the game's own frame reading and picture writing.
// Each returns at once without a rig.

#include <optional>

#include "client/app/game_fwd.hpp"
#include "client/scenario/mirror_ball.hpp"
#include "kelvane-impl/engine/graphics_context.hpp"
#include "kelvane-impl/scene/scene/container.hpp"

namespace client::app::scenario_hooks {

// Before rendering, once the session's map and car are there.
void mirror_box_frame(Game& game, kelvane_impl::scene::SceneContainer& scenes);
// The main camera the choreography wants this frame, which is then drawn
// with it; none when the camera is the client's own.
std::optional<::client::scenario::mirror_ball::CameraOverride> mirror_camera(Game& game);
// A picture as the rig takes and writes it: RGBA8, rows top first.
void mirror_box_see(Game& game, kelvane_impl::engine::GraphicsContext& graphics);

}  // namespace client::app::scenario_hooks
