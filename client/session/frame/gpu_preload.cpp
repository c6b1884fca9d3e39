#include "client/session/frame/gpu_preload.hpp"

#include <string>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-impl/scene/mesh/mesh.hpp"
#include "kelvane-impl/scene/particle_system/particle_system.hpp"

namespace client::session::frame {

namespace ks = kelvane_impl::scene;

Preloaded preload_scenes(kelvane_impl::renderer::Renderer& renderer, const ks::SceneContainer& scenes,
                         const kelvane_resource::ResourceManager& manager) {
    Preloaded done;
    for (const auto& [scene_handle, scene] : scenes.pool().pairs()) {
        for (const auto& [handle, node] : scene.graph.pool().pairs()) {
            if (const auto* mesh = node.cast<ks::mesh::Mesh>()) {
                for (const ks::mesh::surface::Surface& surface : mesh->surfaces()) {
                    auto uploaded = renderer.geometry_cache.get(*renderer.server, *surface.data);
                    if (!uploaded)
                        common::panic(fmt::format("cannot upload the mesh '{}' to the GPU: {}",
                                                  node.base().name().text(), uploaded.error()));
                    renderer.preload_material(manager, *surface.material);
                    done.surfaces += 1;
                    done.materials += 1;
                }
            } else if (const auto* system = node.cast<ks::particle_system::ParticleSystem>()) {
                renderer.preload_material(manager, *system->material);
                done.materials += 1;
            }
        }
    }
    return done;
}

}  // namespace client::session::frame
