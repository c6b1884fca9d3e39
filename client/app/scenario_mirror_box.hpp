#pragma once
// The mirror box rig's frames as the game reads and writes pictures: in the
// frame tail of the update, each frame the rig's timeline wants is read back
// from the game scene, measured by the rig (`ScenarioRunner::mirror_view_seen`)
// and saved under `folder`. Nothing without a rig or before its ball hangs.

#include <filesystem>

#include "client/scenario/runner.hpp"
#include "kelvane-impl/engine/graphics_context.hpp"
#include "kelvane-impl/scene/scene/container.hpp"

namespace client::app {

// `clock` is the scenarios' timeline clock (`scenario::timeline_clock`).
void see_mirror_frames(client::scenario::ScenarioRunner& runner,
                       kelvane_impl::engine::GraphicsContext& graphics,
                       kelvane_impl::scene::SceneHandle scene, const std::filesystem::path& folder,
                       float clock);

}  // namespace client::app
