#pragma once
// The writers of stb_image_write, behind a plain function.

#include <cstdint>
#include <vector>

namespace kelvane_texture::picture::detail {

enum class StbWriteFormat { Hdr, Jpeg, Bmp, Tga };

bool stb_write(StbWriteFormat format, int width, int height, int channels, const void* samples,
               std::vector<std::uint8_t>& out);

}  // namespace kelvane_texture::picture::detail
