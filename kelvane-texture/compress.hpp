#pragma once
// Block compression of one mip level of 8-bit texels into the GPU's S3TC and
// RGTC formats. Which encoder, by pixel kind:
//
//   RGB8             Speed: BC1 opaque → DXT1RGB;  otherwise BC3, alpha 255 → DXT5RGBA
//   RGBA8            Speed: BC1, alpha < 128 transparent black → DXT1RGBA;  otherwise BC3 → DXT5RGBA
//   RG8              BC5, red and green → RG8RGTC
//   LuminanceAlpha8  BC5, luminance and alpha → RG8RGTC
//   Luminance8       BC4 → R8RGTC
//
// Every other kind is declined (none), and the caller keeps the level as it
// is. Blocks follow the rows: the first block row holds the first four pixel
// rows. Texels past the right or bottom edge repeat the edge (never sampled).

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "kelvane-texture/kind.hpp"
#include "kelvane-texture/options.hpp"

namespace kelvane_texture {

struct CompressedLevel {
    std::vector<std::uint8_t> bytes;
    TexturePixelKind pixel_kind;
};

// `texels` holds width × height texels of `pixel_kind`; none when declined
// or when `texels` is shorter than that.
std::optional<CompressedLevel> try_compress(TexturePixelKind pixel_kind, std::span<const std::uint8_t> texels,
                                            std::size_t width, std::size_t height,
                                            CompressionOptions compression);

}  // namespace kelvane_texture
