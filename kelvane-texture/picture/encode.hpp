#pragma once
// Writing pictures to memory, the format chosen by a file extension (any
// letter case): png, tif/tiff, exr, hdr, jpg/jpeg, bmp, tga, webp. Each
// format holds the layouts it can: PNG 8- and 16-bit grey, grey and alpha,
// RGB and RGBA; TIFF those and float RGB and RGBA; OpenEXR float RGB and
// RGBA (as 32-bit floats, exactly); Radiance HDR float RGB; JPEG 8-bit grey
// and RGB; BMP 8-bit grey, RGB and RGBA; TGA the four 8-bit layouts; WebP
// 8-bit RGB and RGBA (lossless).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvane-texture/picture/picture.hpp"

namespace kelvane_texture::picture {

enum class WriteFormat { Png, Tiff, Exr, Hdr, Jpeg, Bmp, Tga, WebP };

std::optional<WriteFormat> writer_for_extension(std::string_view extension);
std::string_view layout_name(Layout layout);

// The file's bytes, or a sentence: "A png picture cannot hold 32-bit float
// RGB texels."
std::expected<std::vector<std::uint8_t>, std::string> encode(const Picture& picture, WriteFormat format);

}  // namespace kelvane_texture::picture
