#include "kelvane-texture/compress.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <squish.h>

namespace kelvane_texture {

namespace {

enum class Encoder { Bc1Opaque, Bc1Alpha, Bc3Opaque, Bc3, Bc4, Bc5 };

struct Choice {
    Encoder encoder;
    TexturePixelKind result;
    std::size_t texel_bytes;
    std::size_t block_bytes;
};

std::optional<Choice> choose(TexturePixelKind kind, CompressionOptions compression) {
    const bool speed = compression == CompressionOptions::Speed;
    switch (kind) {
        case TexturePixelKind::RGB8:
            return speed ? Choice{Encoder::Bc1Opaque, TexturePixelKind::DXT1RGB, 3, 8}
                         : Choice{Encoder::Bc3Opaque, TexturePixelKind::DXT5RGBA, 3, 16};
        case TexturePixelKind::RGBA8:
            return speed ? Choice{Encoder::Bc1Alpha, TexturePixelKind::DXT1RGBA, 4, 8}
                         : Choice{Encoder::Bc3, TexturePixelKind::DXT5RGBA, 4, 16};
        case TexturePixelKind::RG8:
        case TexturePixelKind::LuminanceAlpha8:
            return Choice{Encoder::Bc5, TexturePixelKind::RG8RGTC, 2, 16};
        case TexturePixelKind::Luminance8:
            return Choice{Encoder::Bc4, TexturePixelKind::R8RGTC, 1, 8};
        default:
            return std::nullopt;
    }
}

// The 16 texels of one block as RGBA, edges repeated.
std::array<std::uint8_t, 64> gather(const Choice& choice, std::span<const std::uint8_t> texels,
                                    std::size_t width, std::size_t height, std::size_t block_x,
                                    std::size_t block_y) {
    std::array<std::uint8_t, 64> rgba{};
    for (std::size_t n = 0; n < 16; ++n) {
        const std::size_t x = std::min(block_x * 4 + n % 4, width - 1);
        const std::size_t y = std::min(block_y * 4 + n / 4, height - 1);
        const std::uint8_t* texel = texels.data() + (y * width + x) * choice.texel_bytes;
        std::uint8_t* out = rgba.data() + n * 4;
        switch (choice.texel_bytes) {
            case 1:  // luminance as red
                out[0] = texel[0];
                out[3] = 255;
                break;
            case 2:  // first byte red, second green
                out[0] = texel[0];
                out[1] = texel[1];
                out[3] = 255;
                break;
            case 3:
                std::memcpy(out, texel, 3);
                out[3] = 255;
                break;
            default:
                std::memcpy(out, texel, 4);
                break;
        }
    }
    return rgba;
}

// Every texel's alpha 255: both values 255, every index 0. (The library's
// own alpha block for an opaque block differs; this one is plainly opaque.)
constexpr std::array<std::uint8_t, 8> opaque_alpha_block = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0};

}  // namespace

std::optional<CompressedLevel> try_compress(TexturePixelKind pixel_kind, std::span<const std::uint8_t> texels,
                                            std::size_t width, std::size_t height,
                                            CompressionOptions compression) {
    const auto choice = choose(pixel_kind, compression);
    if (!choice) return std::nullopt;
    if (width == 0 || height == 0) return CompressedLevel{{}, choice->result};
    if (texels.size() / choice->texel_bytes / width < height) return std::nullopt;

    const std::size_t blocks_x = (width + 3) / 4;
    const std::size_t blocks_y = (height + 3) / 4;
    const int fit =
        compression == CompressionOptions::Speed ? squish::kColourRangeFit : squish::kColourClusterFit;
    int flags = 0;
    switch (choice->encoder) {
        case Encoder::Bc1Opaque:
        case Encoder::Bc1Alpha:
            flags = squish::kDxt1 | fit;
            break;
        case Encoder::Bc3Opaque:
        case Encoder::Bc3:
            flags = squish::kDxt5 | fit;
            break;
        case Encoder::Bc4:
            flags = squish::kBc4;
            break;
        case Encoder::Bc5:
            flags = squish::kBc5;
            break;
    }

    CompressedLevel level{std::vector<std::uint8_t>(blocks_x * blocks_y * choice->block_bytes),
                          choice->result};
    std::uint8_t* out = level.bytes.data();
    for (std::size_t by = 0; by < blocks_y; ++by) {
        for (std::size_t bx = 0; bx < blocks_x; ++bx) {
            const auto rgba = gather(*choice, texels, width, height, bx, by);
            squish::Compress(rgba.data(), out, flags);
            if (choice->encoder == Encoder::Bc3Opaque) std::memcpy(out, opaque_alpha_block.data(), 8);
            out += choice->block_bytes;
        }
    }
    return level;
}

}  // namespace kelvane_texture
