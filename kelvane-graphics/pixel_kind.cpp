#include "kelvane-graphics/pixel_kind.hpp"

#include <initializer_list>

#include "common/panic.hpp"

namespace kelvane_graphics {

namespace {

// Blocks of 4 texels along one dimension, a partial block counting whole.
std::size_t blocks(std::size_t texels) {
    return texels / 4 + (texels % 4 != 0 ? 1 : 0);
}

// The product of the factors, none when it does not fit (an empty image is
// empty whatever its other dimensions).
std::optional<std::size_t> product(std::initializer_list<std::size_t> factors) {
    for (std::size_t f : factors) {
        if (f == 0) return 0;
    }
    std::size_t out = 1;
    for (std::size_t f : factors) {
        if (__builtin_mul_overflow(out, f, &out)) return std::nullopt;
    }
    return out;
}

std::size_t or_stop(std::optional<std::size_t> size) {
    if (!size) common::panic("the byte size of an image does not fit an unsigned 64-bit word");
    return *size;
}

}  // namespace

std::string_view debug_text(PixelKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < pixel_kind_count ? pixel_kind_names[index] : std::string_view("?");
}

bool is_compressed(PixelKind kind) {
    switch (kind) {
        case PixelKind::DXT1RGB:
        case PixelKind::DXT1RGBA:
        case PixelKind::DXT3RGBA:
        case PixelKind::DXT5RGBA:
        case PixelKind::R8RGTC:
        case PixelKind::RG8RGTC:
            return true;
        default:
            return false;
    }
}

std::size_t pixel_kind_unit_bytes(PixelKind kind) {
    switch (kind) {
        case PixelKind::R8:
        case PixelKind::Luminance8:
        case PixelKind::R8UI:
            return 1;
        case PixelKind::R16F:
        case PixelKind::D16:
        case PixelKind::RG8:
        case PixelKind::LuminanceAlpha8:
        case PixelKind::Luminance16:
        case PixelKind::R16:
            return 2;
        case PixelKind::RGB8:
        case PixelKind::SRGB8:
        case PixelKind::BGR8:
            return 3;
        case PixelKind::R32F:
        case PixelKind::R32UI:
        case PixelKind::D32F:
        case PixelKind::D24S8:
        case PixelKind::RGBA8:
        case PixelKind::SRGBA8:
        case PixelKind::BGRA8:
        case PixelKind::LuminanceAlpha16:
        case PixelKind::RG16:
        case PixelKind::RG16F:
        case PixelKind::R11G11B10F:
        case PixelKind::RGB10A2:
            return 4;
        case PixelKind::RGB16:
        case PixelKind::RGB16F:
            return 6;
        case PixelKind::RGBA16:
        case PixelKind::RGBA16F:
            return 8;
        case PixelKind::RGB32F:
            return 12;
        case PixelKind::RGBA32F:
            return 16;
        case PixelKind::DXT1RGB:
        case PixelKind::DXT1RGBA:
        case PixelKind::R8RGTC:
            return 8;
        case PixelKind::DXT3RGBA:
        case PixelKind::DXT5RGBA:
        case PixelKind::RG8RGTC:
            return 16;
    }
    common::panic("a pixel kind outside its 36 variants");
}

std::optional<std::size_t> checked_image_1d_size_bytes(PixelKind kind, std::size_t length) {
    const std::size_t unit = pixel_kind_unit_bytes(kind);
    if (is_compressed(kind)) return product({unit, blocks(length)});
    return product({unit, length});
}

std::optional<std::size_t> checked_image_2d_size_bytes(PixelKind kind, std::size_t width,
                                                       std::size_t height) {
    const std::size_t unit = pixel_kind_unit_bytes(kind);
    if (is_compressed(kind)) return product({unit, blocks(width), blocks(height)});
    return product({unit, width, height});
}

std::optional<std::size_t> checked_image_3d_size_bytes(PixelKind kind, std::size_t width, std::size_t height,
                                                       std::size_t depth) {
    const std::size_t unit = pixel_kind_unit_bytes(kind);
    if (is_compressed(kind)) return product({unit, blocks(width), blocks(height), blocks(depth)});
    return product({unit, width, height, depth});
}

std::size_t image_1d_size_bytes(PixelKind kind, std::size_t length) {
    return or_stop(checked_image_1d_size_bytes(kind, length));
}

std::size_t image_2d_size_bytes(PixelKind kind, std::size_t width, std::size_t height) {
    return or_stop(checked_image_2d_size_bytes(kind, width, height));
}

std::size_t image_3d_size_bytes(PixelKind kind, std::size_t width, std::size_t height, std::size_t depth) {
    return or_stop(checked_image_3d_size_bytes(kind, width, height, depth));
}

}  // namespace kelvane_graphics
