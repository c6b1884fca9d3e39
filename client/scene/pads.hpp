#pragma once
// The effect pads' screens: the pad kinds, each with its row in the pads
// atlas (a column of 512 × 256 pictures built into the program), and the
// atlas texture, made once per process.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kelvane-texture/texture_resource.hpp"

namespace client::scene::pads {

inline constexpr std::array<std::string_view, 13> kinds{
    "turbo",    "superturbo", "rocketbooster", "reset",   "spring",  "overdrive", "skisfront",
    "skisrear", "skisall",    "spring1",       "spring2", "spring3", "spring4"};
inline constexpr std::uint32_t row_width = 512;
inline constexpr std::uint32_t row_height = 256;

// The pad kind a lower-cased pad screen name names: the part after the first
// "pad_screen_" (up to the next, if any) must begin with the kind's name and
// "_"; the longest such kind wins. None when no kind does.
std::optional<std::uint32_t> kind_of(std::string_view lowered);

// Stops the program unless an atlas of that size holds a row per pad.
void check_atlas_size(std::uint32_t width, std::uint32_t height);

// The built-in atlas's size in pixels, decoded.
std::array<std::uint32_t, 2> size();
// The shared atlas, made on the first call.
kelvane_texture::texture_resource::TextureResource texture();

}  // namespace client::scene::pads
