#include "kelvane-impl/renderer/cache/texture.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "common/panic.hpp"
#include "common/utf8.hpp"
#include "kelvane-core/hash/fast_hasher.hpp"
#include "kelvane-core/log/log.hpp"

namespace kelvane_impl::renderer::cache {

namespace gk = kelvane_graphics::texture_kind;
namespace tk = kelvane_texture::texture_kind;
using kelvane_core::log::Log;
using kelvane_core::log::MessageKind;
using kelvane_graphics::FrameworkError;
using kelvane_graphics::GpuResult;
using kelvane_graphics::PixelKind;
using kelvane_texture::Texture;
using kelvane_texture::TexturePixelKind;

namespace {

// The GPU pixel kind of each texture pixel kind, by the texture kind's id.
constexpr std::array<PixelKind, kelvane_texture::pixel_kind_count> gpu_pixel_kinds = {
    PixelKind::R8,          PixelKind::RGB8,
    PixelKind::RGBA8,       PixelKind::RG8,
    PixelKind::R16,         PixelKind::RG16,
    PixelKind::BGR8,        PixelKind::BGRA8,
    PixelKind::RGB16,       PixelKind::RGBA16,
    PixelKind::DXT1RGB,     PixelKind::DXT1RGBA,
    PixelKind::DXT3RGBA,    PixelKind::DXT5RGBA,
    PixelKind::R8RGTC,      PixelKind::RG8RGTC,
    PixelKind::RGB32F,      PixelKind::RGBA32F,
    PixelKind::Luminance8,  PixelKind::LuminanceAlpha8,
    PixelKind::Luminance16, PixelKind::LuminanceAlpha16,
    PixelKind::RGB16F,      PixelKind::R32F,
    PixelKind::R16F,        PixelKind::SRGBA8,
    PixelKind::SRGB8,
};

kelvane_graphics::GpuTextureKind gpu_kind(const kelvane_texture::TextureKind& kind) {
    return std::visit(
        [](const auto& k) -> kelvane_graphics::GpuTextureKind {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, tk::Line>) return gk::Line{k.length};
            if constexpr (std::is_same_v<K, tk::Rectangle>) return gk::Rectangle{k.width, k.height};
            if constexpr (std::is_same_v<K, tk::Cube>) return gk::Cube{k.size};
            if constexpr (std::is_same_v<K, tk::Volume>) return gk::Volume{k.width, k.height, k.depth};
        },
        kind);
}

// The texture's filters and wrap modes keep the GPU's order of variants.
kelvane_graphics::GpuSamplerDescriptor sampler_descriptor(const Texture& texture) {
    kelvane_graphics::GpuSamplerDescriptor d;
    d.minification_filter = static_cast<kelvane_graphics::MinificationFilter>(texture.minification_filter());
    d.magnification_filter =
        static_cast<kelvane_graphics::MagnificationFilter>(texture.magnification_filter());
    d.s_wrap_mode = static_cast<kelvane_graphics::WrapMode>(texture.s_wrap_mode());
    d.t_wrap_mode = static_cast<kelvane_graphics::WrapMode>(texture.t_wrap_mode());
    d.r_wrap_mode = static_cast<kelvane_graphics::WrapMode>(texture.r_wrap_mode());
    d.anisotropy = texture.anisotropy();
    d.min_lod = texture.min_lod();
    d.max_lod = texture.max_lod();
    d.lod_bias = texture.lod_bias();
    return d;
}

// The texture's sampler and the same without anisotropy (one sampler when
// the texture asks for none).
GpuResult<std::pair<kelvane_graphics::GpuSampler, kelvane_graphics::GpuSampler>> samplers_of(
    GraphicsServer& server, const Texture& texture) {
    kelvane_graphics::GpuSamplerDescriptor d = sampler_descriptor(texture);
    auto sampler = server.create_sampler(d);
    if (!sampler) return std::unexpected(std::move(sampler.error()));
    if (!(d.anisotropy > 1.0f)) return std::pair{*sampler, *sampler};
    d.anisotropy = 1.0f;
    auto plain = server.create_sampler(d);
    if (!plain) return std::unexpected(std::move(plain.error()));
    return std::pair{std::move(*sampler), std::move(*plain)};
}

std::optional<std::span<const std::uint8_t>> texels(const Texture& texture) {
    if (texture.bytes().empty()) return std::nullopt;
    return std::span<const std::uint8_t>(texture.bytes());
}

// The path the manager knows the texture by, when it can say within 1 ms:
// a loader holding the manager is no reason to stall a frame.
std::string gpu_name(const kelvane_resource::ResourceManager& manager, const kelvane_resource::Uuid& uuid) {
    auto state = manager.try_state_for(std::chrono::milliseconds(1));
    if (!state) return {};
    const auto path = (*state)->uuid_to_resource_path(uuid);
    return path ? common::lossy_utf8(path->string()) : std::string();
}

// The key under which a texture's creation failure is logged once.
std::uint64_t failure_key(const kelvane_resource::Uuid& uuid) {
    constexpr std::string_view tag = "texture creation";
    kelvane_core::hash::FastHasher h;
    h.write_bytes(tag.data(), tag.size());
    hash_append(h, uuid);
    return h.finish();
}

struct LockedTexture {
    kelvane_resource::SharedHeader::MutexGuard header;
    const Texture* texture;  // null: not loaded, or not a texture
};

LockedTexture lock(const TextureResource& resource) {
    auto header = resource.untyped.lock();
    const auto* texture = dynamic_cast<const Texture*>(header->state.data());
    return {std::move(header), texture};
}

}  // namespace

PixelKind gpu_pixel_kind(TexturePixelKind kind) {
    return gpu_pixel_kinds[static_cast<std::size_t>(kind)];
}

GpuResult<TextureRenderData> create_gpu_texture(GraphicsServer& server,
                                                const kelvane_resource::ResourceManager& manager,
                                                const kelvane_resource::Uuid& resource_uuid,
                                                const Texture& texture) {
    const std::string name = gpu_name(manager, resource_uuid);
    auto gpu_texture = server.create_texture(kelvane_graphics::GpuTextureDescriptor{
        name, gpu_kind(texture.kind()), gpu_pixel_kind(texture.pixel_kind()), texture.mip_count(),
        texels(texture), texture.base_level(), texture.max_level()});
    if (!gpu_texture) return std::unexpected(std::move(gpu_texture.error()));
    auto samplers = samplers_of(server, texture);
    if (!samplers) return std::unexpected(std::move(samplers.error()));
    return TextureRenderData{std::move(*gpu_texture), std::move(samplers->first), std::move(samplers->second),
                             texture.modifications_counter(), texture.sampler_properties_modifications()};
}

TextureRenderData* TextureCache::get(GraphicsServer& server, const kelvane_resource::ResourceManager& manager,
                                     const TextureResource& resource) {
    const auto locked = lock(resource);
    if (locked.texture == nullptr) return nullptr;
    const Texture& texture = *locked.texture;

    TextureRenderData* entry = entries_.find(*texture.cache_index());
    if (entry == nullptr) {
        auto made = create_gpu_texture(server, manager, locked.header->uuid, texture);
        if (!made) {
            Log::writeln_once(
                failure_key(locked.header->uuid), MessageKind::Error,
                fmt::format("Failed to create GPU texture from texture. Reason: {}", made.error().debug()));
            return nullptr;
        }
        entry = &entries_.store(std::move(*made), texture.cache_index());
    }

    if (entry->modifications_counter != texture.modifications_counter()) {
        auto uploaded =
            entry->gpu_texture->set_data(gpu_kind(texture.kind()), gpu_pixel_kind(texture.pixel_kind()),
                                         texture.mip_count(), texels(texture));
        if (uploaded) {
            entry->modifications_counter = texture.modifications_counter();
        } else {
            Log::writeln(MessageKind::Error,
                         fmt::format("Unable to upload new texture data to GPU. Reason: {}",
                                     uploaded.error().debug()));
        }
    }

    if (entry->sampler_modifications != texture.sampler_properties_modifications()) {
        auto samplers = samplers_of(server, texture);
        if (!samplers) {
            common::panic(fmt::format("A sampler of a texture's new settings could not be made: {}",
                                      samplers.error().to_string()));
        }
        entry->gpu_sampler = std::move(samplers->first);
        entry->plain_sampler = std::move(samplers->second);
        entry->sampler_modifications = texture.sampler_properties_modifications();
    }
    return entry;
}

std::expected<void, FrameworkError> TextureCache::upload(GraphicsServer& server,
                                                         const kelvane_resource::ResourceManager& manager,
                                                         const TextureResource& resource) {
    const auto locked = lock(resource);
    if (locked.texture == nullptr)
        return std::unexpected(FrameworkError::custom("Texture is not loaded yet!"));
    if (entries_.find(*locked.texture->cache_index()) != nullptr) return {};
    auto made = create_gpu_texture(server, manager, locked.header->uuid, *locked.texture);
    if (!made) return std::unexpected(std::move(made.error()));
    entries_.store(std::move(*made), locked.texture->cache_index());
    return {};
}

std::expected<void, FrameworkError> TextureCache::try_register(GraphicsServer& server,
                                                               const TextureResource& resource,
                                                               GpuTexture gpu_texture) {
    const auto data = resource.data_ref();  // a texture not loaded stops here
    const Texture& texture = data.get();
    if (entries_.find(*texture.cache_index()) != nullptr) return {};
    auto samplers = samplers_of(server, texture);
    if (!samplers) return std::unexpected(std::move(samplers.error()));
    entries_.store(
        TextureRenderData{std::move(gpu_texture), std::move(samplers->first), std::move(samplers->second),
                          texture.modifications_counter(), texture.sampler_properties_modifications()},
        texture.cache_index());
    return {};
}

std::expected<void, FrameworkError> TextureCache::register_render_target(GraphicsServer& server,
                                                                         const TextureResource& resource,
                                                                         GpuTexture gpu_texture) {
    {
        const auto data = resource.data_ref();  // a texture not loaded stops here
        if (TextureRenderData* entry = entries_.find(*data.get().cache_index())) {
            entry->gpu_texture = std::move(gpu_texture);
            return {};
        }
    }
    return try_register(server, resource, std::move(gpu_texture));
}

void TextureCache::unload(const TextureResource& resource) {
    const auto locked = lock(resource);
    if (locked.texture != nullptr) entries_.remove(*locked.texture->cache_index());
}

}  // namespace kelvane_impl::renderer::cache
