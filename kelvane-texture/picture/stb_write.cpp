// stb_image_write compiled here for the HDR, JPEG, BMP and TGA writers.
// This file is compiled without warnings (the library's own code).

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

#include "kelvane-texture/picture/stb_write.hpp"

namespace kelvane_texture::picture::detail {

namespace {

void append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

bool stb_write(StbWriteFormat format, int width, int height, int channels, const void* samples,
               std::vector<std::uint8_t>& out) {
    switch (format) {
        case StbWriteFormat::Hdr:
            return stbi_write_hdr_to_func(append, &out, width, height, channels,
                                          static_cast<const float*>(samples)) != 0;
        case StbWriteFormat::Jpeg:
            return stbi_write_jpg_to_func(append, &out, width, height, channels, samples, 95) != 0;
        case StbWriteFormat::Bmp:
            return stbi_write_bmp_to_func(append, &out, width, height, channels, samples) != 0;
        case StbWriteFormat::Tga:
            return stbi_write_tga_to_func(append, &out, width, height, channels, samples) != 0;
    }
    return false;
}

}  // namespace kelvane_texture::picture::detail
