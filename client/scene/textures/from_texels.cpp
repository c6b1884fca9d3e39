#include "client/scene/textures/from_texels.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "kelvane-core/uuid/uuid.hpp"
#include "kelvane-texture/picture/encode.hpp"
#include "kelvane-texture/texture.hpp"

namespace client::scene::textures {

using kelvane_texture::texture_resource::TextureResource;

TextureResource tiling_texture(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                               std::string_view name) {
    kelvane_texture::picture::Picture picture;
    picture.layout = kelvane_texture::picture::Layout::Rgba8;
    picture.width = width;
    picture.height = height;
    picture.samples = std::move(rgba);
    auto encoded = kelvane_texture::picture::encode(picture, kelvane_texture::picture::WriteFormat::Bmp);
    if (!encoded) common::panic(fmt::format("{}: cannot encode: {}", name, encoded.error()));
    picture.samples = {};  // the encoded copy is all the import reads
    auto loaded =
        kelvane_texture::Texture::load_from_memory(*encoded, kelvane_texture::TextureImportOptions{});
    if (!loaded)
        common::panic(fmt::format("{}: the engine cannot load it: {}", name, loaded.error().debug()));
    if (loaded->mip_count() < 2) common::panic(fmt::format("{} has no mipmaps", name));
    return TextureResource::new_embedded(std::make_unique<kelvane_texture::Texture>(std::move(*loaded)));
}

TextureResource nearest_texture(kelvane_texture::texture_kind::Rectangle size,
                                kelvane_texture::TexturePixelKind pixel_kind, std::vector<std::uint8_t> bytes,
                                std::string_view refusal, std::optional<float> anisotropy) {
    auto made = kelvane_texture::texture_resource::from_bytes(kelvane_core::uuid::Uuid::new_v4(), size,
                                                              pixel_kind, std::move(bytes));
    if (!made) common::panic(refusal);
    {
        auto guard = made->untyped.lock();
        auto* texture =
            guard->state.is_ok() ? dynamic_cast<kelvane_texture::Texture*>(guard->state.data()) : nullptr;
        if (texture == nullptr) common::panic("a texture made from bytes is loaded");
        texture->set_minification_filter(kelvane_texture::TextureMinificationFilter::Nearest);
        texture->set_magnification_filter(kelvane_texture::TextureMagnificationFilter::Nearest);
        if (anisotropy) texture->set_anisotropy(*anisotropy);
    }
    return std::move(*made);
}

}  // namespace client::scene::textures
