#pragma once
// Hostile pictures, made here in code, as a modder's download could carry
// them: bombs that claim a huge size with little compressed data, headers
// that claim more than the file holds, files cut short and mutated small
// TGAs. Each is a few hundred bytes to a few MiB.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support.hpp"

namespace kelvane_texture::tests {

// A real PNG of `width` × `height` zero texels of one sample per channel
// (grey: 1 channel, RGBA: 4), its rows deflated by zlib: a few hundred KiB
// that inflate to the whole picture.
Bytes png_bomb(std::uint32_t width, std::uint32_t height, int channels);

// A TGA file: the 18-byte header (no identification field, no colour map),
// then `pixel_data` as given. Image type 2 is raw colour, 3 raw grey, 10
// run-length colour.
Bytes tga_file(std::uint8_t image_type, std::uint16_t width, std::uint16_t height, std::uint8_t bits,
               const Bytes& pixel_data);

// Files of each format rewritten to claim another size; the data stays as
// it was. TIFF in the little-endian order our writer uses.
Bytes tiff_claiming(Bytes tiff, std::uint32_t width, std::uint32_t height);
Bytes jpeg_claiming(Bytes jpeg, std::uint16_t width, std::uint16_t height);
Bytes gif_claiming(Bytes gif, std::uint16_t width, std::uint16_t height);
Bytes bmp_claiming(Bytes bmp, std::int32_t width, std::int32_t height);
Bytes exr_claiming(Bytes exr, std::int32_t width, std::int32_t height);
// An OpenEXR file built by hand: its header, then `offsets` chunk offsets of
// 0 and no chunks (the library never gets to them: these files are for
// refusals from the header).
struct ExrSpec {
    std::int32_t width = 4, height = 3;
    std::uint8_t compression = 3;  // ZIP, 16 lines a block
    // Channel names and pixel types (0 unsigned int, 1 half, 2 float).
    std::vector<std::pair<std::string, std::int32_t>> channels = {{"A", 2}, {"B", 2}, {"G", 2}, {"R", 2}};
    bool tiled = false;
    std::uint32_t tile_width = 0, tile_height = 0;
    std::uint8_t level_mode = 0;  // 0 one level, 1 mipmaps, 2 ripmaps
    std::size_t offsets = 1;
};
Bytes exr_file(const ExrSpec& spec);

// A lossless WebP header of this size and no picture data.
Bytes webp_claiming(std::uint32_t width, std::uint32_t height);

// The first `numerator`/`denominator` of the file.
Bytes cut(const Bytes& file, std::size_t numerator, std::size_t denominator);

}  // namespace kelvane_texture::tests
