#pragma once
// The two flag atlases built into the program: the small one the HUD draws
// flags in its text lines from, and the large one the car cloths and the
// driver's flag decal take their pictures from. Both hold 16 × 14 cells,
// cell i at column i mod 16 and row i div 16 from the top left: the
// countries in the order of the country list, then the car flags in theirs,
// then 14 black cells. Each is built once, on first use from whichever
// thread asks first, checked against the two lists, and shared read-only.
//
//   const auto& atlas = client::paint::flags::texture();            // 1152 × 784 RGB
//   const client::paint::decals::Pixels& big = client::paint::flags::large_pixels();

#include <cstdint>
#include <expected>
#include <string>

#include "client/paint/decals/picture.hpp"
#include "kelvane-texture/texture.hpp"
#include "kelvane-texture/texture_resource.hpp"

namespace client::paint::flags {

inline constexpr std::uint32_t ATLAS_COLUMNS = 16;
inline constexpr std::uint32_t ATLAS_ROWS = 14;
inline constexpr std::uint32_t ATLAS_CELLS = ATLAS_COLUMNS * ATLAS_ROWS;
// The countries and the car flags; the cells past them stay black.
inline constexpr std::uint32_t FLAG_CELLS = 210;

// The small atlas: each flag fills its 72 × 56 cell.
inline constexpr std::uint32_t SMALL_CELL_WIDTH = 72;
inline constexpr std::uint32_t SMALL_CELL_HEIGHT = 56;
inline constexpr std::uint32_t SMALL_WIDTH = ATLAS_COLUMNS * SMALL_CELL_WIDTH;  // 1152
inline constexpr std::uint32_t SMALL_HEIGHT = ATLAS_ROWS * SMALL_CELL_HEIGHT;   // 784

// The large atlas: a 256 × 192 flag at (4, 4) of each 264 × 200 cell.
inline constexpr std::uint32_t LARGE_CELL_WIDTH = 264;
inline constexpr std::uint32_t LARGE_CELL_HEIGHT = 200;
inline constexpr std::uint32_t LARGE_FLAG_WIDTH = 256;
inline constexpr std::uint32_t LARGE_FLAG_HEIGHT = 192;
inline constexpr std::uint32_t LARGE_INSET = 4;
inline constexpr std::uint32_t LARGE_WIDTH = ATLAS_COLUMNS * LARGE_CELL_WIDTH;  // 4224
inline constexpr std::uint32_t LARGE_HEIGHT = ATLAS_ROWS * LARGE_CELL_HEIGHT;   // 2800

// The small atlas as a shared engine texture.
const kelvane_texture::texture_resource::TextureResource& texture();
// The large atlas decoded to RGBA8.
const decals::Pixels& large_pixels();
// The large atlas as a shared engine texture.
const kelvane_texture::texture_resource::TextureResource& large_texture();

// Both textures load with these: trilinear, repeating, anisotropy 16,
// bilinear mip maps, no compression.
kelvane_texture::TextureImportOptions atlas_options();

// Whether a decoded small atlas fits the lists: two-dimensional, 1152 × 784,
// 8-bit RGB, a flag in every listed cell and none past them. The sentence
// says what is wrong (the callers add how to rebuild it).
std::expected<void, std::string> check_small_atlas(const kelvane_texture::Texture& atlas);

// What the atlas messages end with.
inline constexpr std::string_view REBUILD_HINT = "; rebuild the atlases with tools/flags/build_flags.py";

}  // namespace client::paint::flags
