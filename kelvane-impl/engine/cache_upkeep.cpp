#include "kelvane-impl/engine/cache_upkeep.hpp"

#include "kelvane-core/log/log.hpp"
#include "kelvane-material/shader/shader.hpp"
#include "kelvane-texture/texture.hpp"

namespace kelvane_impl::engine {

namespace {

using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;

// The resource a loaded or reloaded event names; none for the other events.
const kelvane_resource::UntypedResource* loaded_resource(const kelvane_resource::ResourceEvent& event) {
    if (const auto* loaded = std::get_if<kelvane_resource::ResourceEvent::Loaded>(&event.value))
        return &loaded->resource;
    if (const auto* reloaded = std::get_if<kelvane_resource::ResourceEvent::Reloaded>(&event.value))
        return &reloaded->resource;
    return nullptr;
}

bool is_of_type(const kelvane_resource::UntypedResource& resource, const kelvane_resource::Uuid& type) {
    const auto uuid = resource.type_uuid();
    return uuid && *uuid == type;
}

void upload_textures(renderer::Renderer& r, const kelvane_resource::ResourceManager& manager) {
    std::size_t uploaded = 0;
    while (uploaded < texture_uploads_per_step) {
        std::optional<kelvane_resource::ResourceEvent> event = r.texture_events.try_recv();
        if (!event) return;
        const kelvane_resource::UntypedResource* resource = loaded_resource(*event);
        if (resource == nullptr || !is_of_type(*resource, kelvane_texture::Texture::data_type_uuid()))
            continue;
        const renderer::cache::TextureResource texture(*resource);
        if (auto done = r.texture_cache.upload(*r.server, manager, texture); done) {
            ++uploaded;
        } else {
            Log::writeln(MessageKind::Error,
                         "Failed to upload texture to GPU. Reason: " + done.error().debug());
        }
    }
}

void rebuild_shaders(renderer::Renderer& r) {
    while (std::optional<kelvane_resource::ResourceEvent> event = r.shader_events.try_recv()) {
        const kelvane_resource::UntypedResource* resource = loaded_resource(*event);
        if (resource == nullptr || !is_of_type(*resource, kelvane_material::shader::Shader::data_type_uuid()))
            continue;
        const kelvane_material::shader::ShaderResource shader(*resource);
        r.shader_cache.remove(shader);
        (void)r.shader_cache.get(*r.server, shader);
    }
}

}  // namespace

void update_renderer_caches(renderer::Renderer& renderer, const kelvane_resource::ResourceManager& manager) {
    upload_textures(renderer, manager);
    renderer.texture_cache.remove_orphans();
    rebuild_shaders(renderer);
    renderer.shader_cache.remove_orphans();
    renderer.geometry_cache.remove_orphans();
}

}  // namespace kelvane_impl::engine
