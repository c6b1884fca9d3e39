#pragma once
// The PNG files of the built-in textures, compiled in from
// kelvane-texture/builtin/ (written by tools/textures/make_builtin_textures).

#include <cstdint>
#include <span>

namespace kelvane_texture::builtin {

std::span<const std::uint8_t> default_png();
std::span<const std::uint8_t> pure_color_png();

}  // namespace kelvane_texture::builtin
