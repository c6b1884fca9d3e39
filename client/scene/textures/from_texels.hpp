#pragma once
// Textures the client makes from texels it worked out itself: a picture that
// tiles (a detail pattern, a wheel effect's shape), loaded through the
// engine's import with its whole mip chain, and a table read a texel at a
// time (a palette, a sign's lettering), loaded as the bytes are. Each panics
// with the name it is given when the engine refuses it: the texels are ours,
// so a refusal is a fault of this program, not of anything outside it.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kelvane-texture/kind.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::scene::textures {

// An RGBA8 picture of `width` × `height` that repeats, read with the import's
// default options (trilinear, wrapping, anisotropy 16, uncompressed) and
// holding its mip chain.
kelvane_texture::texture_resource::TextureResource tiling_texture(std::vector<std::uint8_t> rgba,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  std::string_view name);

// One level of exactly `bytes`, read by nearest texel; `anisotropy` replaces
// the one a texture made from bytes keeps, where given.
kelvane_texture::texture_resource::TextureResource nearest_texture(
    kelvane_texture::texture_kind::Rectangle size, kelvane_texture::TexturePixelKind pixel_kind,
    std::vector<std::uint8_t> bytes, std::string_view refusal,
    std::optional<float> anisotropy = std::nullopt);

}  // namespace client::scene::textures
