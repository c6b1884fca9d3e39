#pragma once
// GPU copies of texture resources. `TextureCache` keeps one GPU texture and
// one sampler per texture resource, found through the texture's cache index.
// It follows the texture's two counters: new texels are uploaded again, new
// sampler settings make a new sampler, and nothing else is sent. It also
// adopts GPU textures the renderer drew itself (render targets) so that
// materials sample them like any texture. Beside each sampler it keeps one
// of the same settings without anisotropic filtering, for the views that
// are only ever seen blurred (a probe's capture): a software rasteriser
// pays for every anisotropic tap.
//
// What callers may rely on:
// - `get` gives nothing for a texture that is not loaded, and for one the
//   GPU refuses; that refusal is logged once per texture, not every frame.
// - A failed re-upload is logged every time it is tried and the old GPU
//   contents stay in use; it is tried again on the next `get`.
// - Each call holds the texture's lock throughout; the resource manager's
//   lock is waited for at most 1 ms to name a new GPU texture (unnamed
//   otherwise).

#include <cstdint>
#include <expected>

#include "kelvane-graphics/server.hpp"
#include "kelvane-impl/renderer/cache/entry.hpp"
#include "kelvane-resource/manager.hpp"
#include "kelvane-texture/texture.hpp"

namespace kelvane_impl::renderer::cache {

using kelvane_graphics::GpuSampler;
using kelvane_graphics::GpuTexture;
using kelvane_graphics::GraphicsServer;
using TextureResource = kelvane_resource::Resource<kelvane_texture::Texture>;

struct TextureRenderData {
    GpuTexture gpu_texture;
    GpuSampler gpu_sampler;
    // `gpu_sampler`'s settings at anisotropy 1; the same sampler when the
    // texture asks for none.
    GpuSampler plain_sampler;
    std::uint64_t modifications_counter = 0;  // the texels last uploaded
    std::uint64_t sampler_modifications = 0;  // the settings of gpu_sampler
};

// The GPU pixel kind a texture's pixels are uploaded as.
kelvane_graphics::PixelKind gpu_pixel_kind(kelvane_texture::TexturePixelKind kind);

// The GPU texture of the texture's shape, pixel kind, levels and bytes,
// named after the resource's path, and the sampler of its settings.
kelvane_graphics::GpuResult<TextureRenderData> create_gpu_texture(
    GraphicsServer& server, const kelvane_resource::ResourceManager& manager,
    const kelvane_resource::Uuid& resource_uuid, const kelvane_texture::Texture& texture);

class TextureCache {
public:
    // The texture's GPU copy, made or brought up to date; null when the
    // texture is not loaded or the GPU refuses it.
    TextureRenderData* get(GraphicsServer& server, const kelvane_resource::ResourceManager& manager,
                           const TextureResource& texture);
    // Makes the GPU copy ahead of first use (counters are not compared).
    // "Texture is not loaded yet!" for a texture not loaded.
    std::expected<void, kelvane_graphics::FrameworkError> upload(
        GraphicsServer& server, const kelvane_resource::ResourceManager& manager,
        const TextureResource& texture);
    // Makes `gpu_texture` the texture's GPU copy, with a sampler of its
    // settings, unless it has one already (then the given one is dropped).
    // The texture must be loaded.
    std::expected<void, kelvane_graphics::FrameworkError> try_register(GraphicsServer& server,
                                                                       const TextureResource& texture,
                                                                       GpuTexture gpu_texture);
    // Makes `gpu_texture` the texture's GPU copy from now on, replacing one
    // it had: a render target whose view's buffers were remade at a new size
    // must show the new buffer, not keep the dropped one alive. The texture
    // must be loaded.
    std::expected<void, kelvane_graphics::FrameworkError> register_render_target(
        GraphicsServer& server, const TextureResource& texture, GpuTexture gpu_texture);
    // Drops the texture's GPU copy.
    void unload(const TextureResource& texture);

    void remove_orphans() { entries_.remove_orphans(); }
    std::uint64_t alive_count() const { return entries_.alive_count(); }

private:
    EntryCache<TextureRenderData> entries_;
};

}  // namespace kelvane_impl::renderer::cache
