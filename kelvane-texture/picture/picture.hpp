#pragma once
// Decoding pictures (PNG, JPEG, GIF, BMP, TIFF, TGA, WebP, PNM, Radiance HDR,
// OpenEXR) from memory into plain samples: libpng, libjpeg-turbo, giflib,
// libtiff, libwebp and OpenEXR, stb_image for BMP, TGA and HDR, our own
// reader for PNM. The format is told by the data's
// leading bytes, or given (TGA has no magic of its own).
//
// Samples keep their width: 8 and 16 bits (16 in the machine's byte order)
// or 32-bit floats; channels in the order the layout names, rows from the
// top. Palettes become RGB, or RGBA when a colour is transparent.
//
// Outside input: the size a picture claims is checked against the limit
// before any sample buffer is made, every decoder's failure is a sentence,
// and no decoder prints anything.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvane-texture/kind.hpp"

namespace kelvane_texture::picture {

inline constexpr std::uint64_t default_size_limit = 512ull * 1024 * 1024;

enum class Layout { L8, La8, Rgb8, Rgba8, L16, La16, Rgb16, Rgba16, Rgb32F, Rgba32F };

std::size_t bytes_per_texel(Layout layout);
std::size_t channel_count(Layout layout);
TexturePixelKind pixel_kind_of(Layout layout);

struct Picture {
    Layout layout = Layout::Rgba8;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> samples;  // width × height × bytes_per_texel
};

enum class Format { Png, Jpeg, Gif, Bmp, Tiff, Tga, WebP, Pnm, Hdr, Exr };

// The format the leading bytes show; none for TGA and unknown data.
std::optional<Format> recognise(std::span<const std::uint8_t> data);

using DecodeResult = std::expected<Picture, std::string>;

// Decodes as `format`, or as the format the leading bytes show.
DecodeResult decode(std::span<const std::uint8_t> data, std::optional<Format> format,
                    std::uint64_t size_limit = default_size_limit);

// Refuses samples over the limit: "The picture is 100000 by 100000 texels of
// 4 bytes, over the limit of 536870912 bytes."
std::expected<void, std::string> check_size(std::uint64_t width, std::uint64_t height,
                                            std::size_t texel_bytes, std::uint64_t size_limit);

}  // namespace kelvane_texture::picture
