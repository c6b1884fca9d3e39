// BMP, TGA and Radiance HDR through stb_image, compiled here (so that
// the sanitizers see it) with only those formats. The format-specific entry
// points of the library are called directly: TGA has no magic, and data that
// another decoder refused is decoded as TGA and nothing else. Each picture's
// size is read from its header and checked before the library decodes it.
// This file is compiled without warnings (the library's own code).

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_HDR
#define STBI_NO_LINEAR
#include <stb/stb_image.h>

#include <climits>
#include <cstring>
#include <memory>

#include "kelvane-texture/picture/decoders.hpp"

namespace kelvane_texture::picture::detail {

namespace {

struct StbFree {
    void operator()(void* p) const { stbi_image_free(p); }
};

std::string failure(std::string_view format) {
    const char* reason = stbi_failure_reason();
    return std::string("The ") + std::string(format) +
           " file is damaged: " + (reason != nullptr ? reason : "unknown error") + ".";
}

}  // namespace

DecodeResult decode_stb(std::span<const std::uint8_t> data, Format format, std::uint64_t size_limit) {
    std::string_view name = format == Format::Bmp ? "BMP" : format == Format::Tga ? "TGA" : "HDR";
    if (data.size() > static_cast<std::size_t>(INT_MAX))
        return std::unexpected(std::string("The picture file is over 2 GiB."));
    const auto* bytes = reinterpret_cast<const stbi_uc*>(data.data());
    const int length = static_cast<int>(data.size());

    int width = 0;
    int height = 0;
    int channels = 0;
    stbi__context context;
    stbi__start_mem(&context, bytes, length);
    int known = 0;
    switch (format) {
        case Format::Bmp:
            known = stbi__bmp_info(&context, &width, &height, &channels);
            break;
        case Format::Tga:
            known = stbi__tga_info(&context, &width, &height, &channels);
            break;
        default:
            known = stbi__hdr_info(&context, &width, &height, &channels);
            break;
    }
    if (known == 0) return std::unexpected(failure(name));
    if (width <= 0 || height <= 0)
        return std::unexpected(std::string("The ") + std::string(name) + " picture has no texels.");
    const bool hdr = format == Format::Hdr;
    // The decoders may widen grey and alpha to four channels on their way.
    const std::size_t texel_bytes = hdr ? 12 : 4;
    if (auto fits = check_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                               texel_bytes, size_limit);
        !fits)
        return std::unexpected(fits.error());

    stbi__start_mem(&context, bytes, length);
    stbi__result_info info;
    std::memset(&info, 0, sizeof(info));
    info.bits_per_channel = 8;
    int comp = 0;
    std::unique_ptr<void, StbFree> pixels;
    switch (format) {
        case Format::Bmp:
            pixels.reset(stbi__bmp_load(&context, &width, &height, &comp, 0, &info));
            break;
        case Format::Tga:
            pixels.reset(stbi__tga_load(&context, &width, &height, &comp, 0, &info));
            break;
        default:
            pixels.reset(stbi__hdr_load(&context, &width, &height, &comp, 3, &info));
            break;
    }
    if (!pixels) return std::unexpected(failure(name));

    Picture picture;
    picture.width = static_cast<std::uint32_t>(width);
    picture.height = static_cast<std::uint32_t>(height);
    if (hdr) {
        picture.layout = Layout::Rgb32F;
    } else {
        static constexpr Layout by_channels[] = {Layout::L8, Layout::La8, Layout::Rgb8, Layout::Rgba8};
        if (comp < 1 || comp > 4 || info.bits_per_channel != 8)
            return std::unexpected(std::string("The ") + std::string(name) +
                                   " picture has an unknown layout.");
        picture.layout = by_channels[comp - 1];
    }
    const std::size_t size =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bytes_per_texel(picture.layout);
    const auto* begin = static_cast<const std::uint8_t*>(pixels.get());
    picture.samples.assign(begin, begin + size);
    return picture;
}

}  // namespace kelvane_texture::picture::detail
