#pragma once
// Making GPU copies ahead of the first frame that draws them, so that a
// texture or a material appearing on screen does not stall that frame.
//
// What callers may rely on:
// - `preload_texture` uploads a loaded texture that has texels. A texture
//   still loading, failed, of another kind of data, or without texels (a
//   render target the GPU fills) is left alone, and so is one already on
//   the GPU. A texture the GPU refuses is reported as the error "cannot
//   upload a texture to the GPU: " and the error's debug text, and the
//   frame goes on (the texture then shows as its material's fallback).
// - `preload_material` compiles the shader of a loaded material and
//   preloads every texture it binds; a material still loading or failed is
//   left alone and may be preloaded again later. It reports nothing.
// - Neither holds a resource's lock while it works on the GPU.

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/shader.hpp"
#include "kelvane-impl/renderer/cache/texture.hpp"
#include "kelvane-material/material.hpp"
#include "kelvane-resource/manager.hpp"

namespace kelvane_impl::renderer {

void preload_texture(kelvane_graphics::GraphicsServer& server, cache::TextureCache& texture_cache,
                     const kelvane_resource::ResourceManager& manager, const cache::TextureResource& texture);

void preload_material(kelvane_graphics::GraphicsServer& server, cache::ShaderCache& shader_cache,
                      cache::TextureCache& texture_cache, const kelvane_resource::ResourceManager& manager,
                      const kelvane_material::MaterialResource& material);

}  // namespace kelvane_impl::renderer
