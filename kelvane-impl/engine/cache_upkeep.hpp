#pragma once
// The renderer's share of every fixed step while a graphics context exists:
// its GPU caches kept in step with the resources.
//
// 1. Texture uploads: the texture events waiting, one at a time; a texture
//    loaded or reloaded is uploaded. The fifth successful upload ends the
//    draining, and what waits is taken next step; a failed upload is logged
//    ("Failed to upload texture to GPU. Reason: " and the error's debug
//    form), does not count, and the draining goes on. Other events are
//    dropped.
// 2. Texture entries whose texture data is gone are released.
// 3. Shaders loaded or reloaded are rebuilt at once (their old programs
//    dropped first).
// 4. Shader and geometry entries whose data is gone are released.

#include <cstddef>

#include "kelvane-impl/renderer/renderer.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::engine {

inline constexpr std::size_t texture_uploads_per_step = 5;

void update_renderer_caches(renderer::Renderer& renderer, const kelvane_resource::ResourceManager& manager);

}  // namespace kelvane_impl::engine
