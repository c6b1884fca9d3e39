#include "kelvane-impl/engine/scripted_scenes.hpp"

namespace kelvane_impl::engine {

std::vector<SceneHandle> register_scripted_scenes(script::ScriptProcessor& processor,
                                                  const scene::SceneContainer& scenes,
                                                  const kelvane_resource::ResourceManager& resource_manager) {
    std::vector<SceneHandle> handles;
    for (auto [handle, scene] : scenes.pool().pairs()) handles.push_back(handle);
    for (SceneHandle handle : handles)
        if (!processor.has_scripted_scene(handle))
            processor.register_scripted_scene(handle, resource_manager);
    return handles;
}

}  // namespace kelvane_impl::engine
