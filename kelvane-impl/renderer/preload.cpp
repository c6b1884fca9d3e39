#include "kelvane-impl/renderer/preload.hpp"

#include <optional>
#include <vector>

#include "kelvane-core/log/log.hpp"

namespace kelvane_impl::renderer {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

void preload_texture(kelvane_graphics::GraphicsServer& server, cache::TextureCache& texture_cache,
                     const kelvane_resource::ResourceManager& manager,
                     const cache::TextureResource& texture) {
    {
        const auto header = texture.untyped.lock();
        if (!header->state.is_ok()) return;
        const auto* data = dynamic_cast<const kelvane_texture::Texture*>(header->state.data());
        if (data == nullptr || data->bytes().empty()) return;
    }
    if (auto uploaded = texture_cache.upload(server, manager, texture); !uploaded)
        Log::writeln(MessageKind::Error, "cannot upload a texture to the GPU: " + uploaded.error().debug());
}

void preload_material(kelvane_graphics::GraphicsServer& server, cache::ShaderCache& shader_cache,
                      cache::TextureCache& texture_cache, const kelvane_resource::ResourceManager& manager,
                      const kelvane_material::MaterialResource& material) {
    std::vector<cache::TextureResource> textures;
    std::optional<kelvane_material::ShaderResource> shader;
    {
        const auto header = material.untyped.lock();
        if (!header->state.is_ok()) return;
        const auto* data = dynamic_cast<const kelvane_material::Material*>(header->state.data());
        if (data == nullptr) return;
        for (const auto& [name, binding] : data->resource_bindings) {
            const auto* bound = std::get_if<kelvane_material::material_binding::Texture>(&binding);
            if (bound != nullptr && bound->value.value) textures.push_back(*bound->value.value);
        }
        shader = data->shader;
    }
    // Compiled now rather than in the frame that first draws it; whether it
    // compiled is the shader cache's to report.
    (void)shader_cache.get(server, *shader);
    for (const cache::TextureResource& texture : textures)
        preload_texture(server, texture_cache, manager, texture);
}

}  // namespace kelvane_impl::renderer
