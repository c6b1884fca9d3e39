#pragma once
// Keeps the script processor's scenes in step with the engine's: every scene
// that appeared since the last call is registered for scripting, and from
// then on all scripting waits until the resources the manager held at that
// moment have finished loading (a scene's scripts usually need what its
// file asked for). The engine calls it for every window event, and before
// every step of a headless run.

#include <vector>

#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-impl/script/processor.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::engine {

// The handles of every live scene, in pool order, after registering those
// the processor did not hold yet.
std::vector<SceneHandle> register_scripted_scenes(script::ScriptProcessor& processor,
                                                  const scene::SceneContainer& scenes,
                                                  const kelvane_resource::ResourceManager& resource_manager);

}  // namespace kelvane_impl::engine
