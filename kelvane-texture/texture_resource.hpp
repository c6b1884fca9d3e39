#pragma once
// Texture resources made in code: render targets, textures from pixel bytes
// or from an encoded picture in memory, independent copies, and the two
// built-in textures.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "kelvane-resource/builtin.hpp"
#include "kelvane-resource/manager.hpp"
#include "kelvane-resource/untyped.hpp"
#include "kelvane-texture/texture.hpp"

namespace kelvane_texture::texture_resource {

using TextureResource = kelvane_resource::Resource<Texture>;
using kelvane_resource::ResourceKind;

// Render targets: no texels (the GPU fills them), RGBA8, Linear filters,
// anisotropy 1, marked as render targets; the nil UUID, embedded.
TextureResource new_render_target(std::uint32_t width, std::uint32_t height);
TextureResource new_cube_render_target(std::uint32_t size);

// A picture or DDS file held in memory, decoded (Texture::load_from_memory).
std::expected<TextureResource, TextureError> load_from_memory(Uuid uuid, ResourceKind kind,
                                                              std::span<const std::uint8_t> data,
                                                              TextureImportOptions options);

// One level of exactly the bytes `kind` needs; none otherwise. Embedded.
std::optional<TextureResource> from_bytes(Uuid uuid, TextureKind kind, TexturePixelKind pixel_kind,
                                          std::vector<std::uint8_t> bytes);

// A new resource (a new UUID, the same resource kind) holding a copy of the
// source's texture; none when the source holds no texture (not loaded yet,
// failed to load, or data of another type).
std::optional<TextureResource> deep_clone(const TextureResource& source);

// "Default Texture": a 256 × 256 grey square with white border and cross
// and light-grey lines, mip-mapped RGB8.
const kelvane_resource::BuiltInResource<Texture>& placeholder();
// "Pure Color Texture": one opaque white RGBA8 texel.
const kelvane_resource::BuiltInResource<Texture>& pure_color();

// Gives the manager the texture loader (default fallback options), the
// texture constructor and both built-ins.
void register_textures(kelvane_resource::ResourceManager& manager);

}  // namespace kelvane_texture::texture_resource
