#pragma once
// A decoded picture of any 8- or 16-bit layout as RGBA8 pixels, rows from
// the top: grey spreads over red, green and blue, a missing alpha is opaque,
// 16-bit samples keep their high byte.

#include <cstdint>
#include <optional>
#include <vector>

#include "kelvane-texture/picture/picture.hpp"

namespace client::paint::decals {

// None for float layouts and for samples shorter than the picture's size.
std::optional<std::vector<std::uint8_t>> rgba8(const kelvane_texture::picture::Picture& p);

}  // namespace client::paint::decals
