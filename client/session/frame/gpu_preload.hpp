#pragma once
// The frame driver's GPU preload: everything the scenes will draw made on
// the GPU ahead of the frame that first draws it, so that the first frames
// of a track (or after a preference change) draw without stalling on
// uploads and shader builds.
//
// What callers may rely on:
// - `preload_scenes` fetches the GPU geometry of every surface of every mesh
//   node of every scene (which uploads it) and preloads each surface's
//   material, and the material of every particle system node. A surface the
//   GPU refuses stops the program with "cannot upload the mesh '{}' to the
//   GPU: {}" (the node's name and the renderer's error).
// - What it preloaded is counted, for the log line the driver writes:
//   "preloaded the scenes and the HUD onto the GPU in {:.1} ms".
#include <cstddef>

#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-impl/scene/scene/container.hpp"
#include "kelvane-resource/manager.hpp"

namespace client::session::frame {

struct Preloaded {
    std::size_t surfaces = 0;
    std::size_t materials = 0;
};

Preloaded preload_scenes(kelvane_impl::renderer::Renderer& renderer,
                         const kelvane_impl::scene::SceneContainer& scenes,
                         const kelvane_resource::ResourceManager& manager);

}  // namespace client::session::frame
