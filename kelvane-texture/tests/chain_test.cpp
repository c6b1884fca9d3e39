#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kelvane-texture/compress.hpp"
#include "kelvane-texture/resample.hpp"
#include "kelvane-texture/texture.hpp"
#include "support.hpp"

namespace {

using namespace kelvane_texture;
using namespace kelvane_texture::tests;
namespace tk = kelvane_texture::texture_kind;
using picture::WriteFormat;

constexpr MipFilter every_filter[] = {MipFilter::Nearest, MipFilter::Bilinear, MipFilter::Hamming,
                                      MipFilter::CatmullRom, MipFilter::Lanczos};

TEST(MipChains, LevelsHalveUntilADimensionIsOne) {
    struct ChainCase {
        Layout layout;
        std::uint32_t width, height;
        std::uint32_t levels;
        std::size_t bytes;
    };
    const std::vector<ChainCase> cases = {
        {Layout::Rgba8, 256, 64, 7, 87376},
        {Layout::Rgb8, 5, 3, 2, 51},
        {Layout::Rgb8, 3, 1, 1, 9},
        {Layout::L8, 1, 1, 1, 1},
        {Layout::Rgba16, 4, 4, 3, 8 * 21},
        {Layout::Rgb32F, 4, 2, 2, 12 * 10},  // float pictures get float chains
    };
    for (const auto& c : cases) {
        const auto texture = Texture::load_from_memory(
            encoded(patterned(c.layout, c.width, c.height),
                    c.layout == Layout::Rgb32F ? WriteFormat::Exr : WriteFormat::Png),
            TextureImportOptions{});
        ASSERT_TRUE(texture.has_value()) << texture.error().display();
        EXPECT_EQ(texture->mip_count(), c.levels) << c.width << " x " << c.height;
        EXPECT_EQ(texture->bytes().size(), c.bytes) << c.width << " x " << c.height;
        EXPECT_EQ(texture->minification_filter(), TextureMinificationFilter::LinearMipMapLinear);
    }
    TextureImportOptions linear;
    linear.minification_filter = TextureMinificationFilter::Linear;
    linear.mip_filter = MipFilter::Lanczos;
    const auto one =
        Texture::load_from_memory(encoded(patterned(Layout::Rgba8, 256, 64), WriteFormat::Png), linear);
    EXPECT_EQ(one->mip_count(), 1u);
    EXPECT_EQ(one->bytes().size(), 256u * 64 * 4);
}

TEST(MipChains, OptionsReachTheTextureAndItsCountersStartFresh) {
    TextureImportOptions options;
    options.magnification_filter = TextureMagnificationFilter::Nearest;
    options.t_wrap_mode = TextureWrapMode::MirrorClampToEdge;
    options.anisotropy = 3.0f;
    options.base_level = 2;
    options.max_level = 5;
    options.min_lod = -4.0f;
    options.max_lod = 9.0f;
    options.lod_bias = 0.5f;
    const auto t =
        Texture::load_from_memory(encoded(patterned(Layout::Rgb8, 2, 2), WriteFormat::Png), options);
    EXPECT_EQ(t->magnification_filter(), TextureMagnificationFilter::Nearest);
    EXPECT_EQ(t->t_wrap_mode(), TextureWrapMode::MirrorClampToEdge);
    EXPECT_EQ(t->anisotropy(), 3.0f);
    EXPECT_EQ(t->base_level(), 2u);
    EXPECT_EQ(t->max_level(), 5u);
    EXPECT_EQ(t->min_lod(), -4.0f);
    EXPECT_EQ(t->max_lod(), 9.0f);
    EXPECT_EQ(t->lod_bias(), 0.5f);
    EXPECT_EQ(t->sampler_properties_modifications(), 1u);
    EXPECT_EQ(t->modifications_counter(), 0u);
    EXPECT_FALSE(t->is_render_target());
}

// The definition of the resampler, in doubles: weights of the stretched
// kernel over the taps inside the picture, normalised; colour premultiplied
// by alpha.
std::vector<double> reference_halving(const Bytes& rgba, std::uint32_t w, std::uint32_t h, MipFilter filter) {
    const std::uint32_t dw = w / 2, dh = h / 2;
    auto weights = [&](std::uint32_t src, std::uint32_t dst, std::uint32_t d) {
        const double scale = std::max(1.0, double(src) / dst);
        const double center = (d + 0.5) * (double(src) / dst);
        std::vector<double> out(src, 0.0);
        double sum = 0;
        for (std::uint32_t i = 0; i < src; ++i) {
            out[i] = kernel_weight(filter, (i + 0.5 - center) / scale);
            sum += out[i];
        }
        for (double& v : out) v /= sum;
        return out;
    };
    std::vector<double> result(static_cast<std::size_t>(dw) * dh * 4);
    for (std::uint32_t y = 0; y < dh; ++y) {
        const auto wy = weights(h, dh, y);
        for (std::uint32_t x = 0; x < dw; ++x) {
            const auto wx = weights(w, dw, x);
            double sums[4] = {};
            for (std::uint32_t sy = 0; sy < h; ++sy) {
                for (std::uint32_t sx = 0; sx < w; ++sx) {
                    const double weight = wx[sx] * wy[sy];
                    const std::uint8_t* t = rgba.data() + (static_cast<std::size_t>(sy) * w + sx) * 4;
                    const double a = t[3] / 255.0;
                    for (int k = 0; k < 3; ++k) sums[k] += weight * t[k] * a;
                    sums[3] += weight * t[3];
                }
            }
            double* out = result.data() + (static_cast<std::size_t>(y) * dw + x) * 4;
            const double a = sums[3] / 255.0;
            for (int k = 0; k < 3; ++k) out[k] = std::clamp(a > 0 ? sums[k] / a : 0.0, 0.0, 255.0);
            out[3] = std::clamp(sums[3], 0.0, 255.0);
        }
    }
    return result;
}

TEST(Resampler, MatchesTheDoublePrecisionDefinitionWithClearTexels) {
    Picture p = patterned(Layout::Rgba8, 37, 23);
    for (std::size_t t = 0; t < 37 * 23; t += 5) p.samples[t * 4 + 3] = 0;  // clear texels among them
    const ResampleLayout layout = *resample_layout(TexturePixelKind::RGBA8);
    for (const MipFilter filter : every_filter) {
        Bytes out(18 * 11 * 4);
        resample(p.samples, 37, 23, out, 18, 11, layout, filter);
        const auto reference = reference_halving(p.samples, 37, 23, filter);
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Colour under (nearly) no alpha is meaningless; compare the rest.
            if (i % 4 != 3 && reference[i - i % 4 + 3] < 1.0) continue;
            ASSERT_NEAR(out[i], reference[i], 1.0) << name_of(filter) << " sample " << i;
        }
    }
}

// A level large enough to be made in bands of rows is the level made in one
// band: its columns clear of the crop's edge match those of the same rows
// cropped to a level too small for bands, every row and every texel.
TEST(Resampler, ALevelMadeInBandsIsTheLevelMadeWhole) {
    const std::uint32_t w = 800, h = 680;  // a level of 400 x 340 texels, past twice the band size
    static_assert(std::uint64_t{w / 2} * (h / 2) >= 2 * BAND_TEXELS);
    Picture p = patterned(Layout::Rgba8, w, h);
    for (std::size_t t = 0; t < std::size_t(w) * h; t += 7) p.samples[t * 4 + 3] = std::uint8_t(t);
    const std::uint32_t crop = 256;  // a level of 128 x 340, under twice the band size
    static_assert(std::uint64_t{crop / 2} * (h / 2) < 2 * BAND_TEXELS);
    Bytes cropped(std::size_t(crop) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        std::memcpy(&cropped[std::size_t(y) * crop * 4], &p.samples[std::size_t(y) * w * 4], crop * 4);
    const ResampleLayout layout = *resample_layout(TexturePixelKind::RGBA8);
    for (const MipFilter filter : every_filter) {
        Bytes whole(std::size_t(w / 2) * (h / 2) * 4), part(std::size_t(crop / 2) * (h / 2) * 4);
        resample(p.samples, w, h, whole, w / 2, h / 2, layout, filter);
        resample(cropped, crop, h, part, crop / 2, h / 2, layout, filter);
        // The widest kernel (Lanczos) reaches three destination texels in.
        const std::uint32_t clear = crop / 2 - 4;
        for (std::uint32_t y = 0; y < h / 2; ++y)
            ASSERT_EQ(0, std::memcmp(&whole[std::size_t(y) * (w / 2) * 4],
                                     &part[std::size_t(y) * (crop / 2) * 4], clear * 4))
                << name_of(filter) << " row " << y;
    }
}

TEST(Resampler, ClearTexelsLendNoColour) {
    const Bytes texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0};
    const ResampleLayout layout = *resample_layout(TexturePixelKind::RGBA8);
    for (const MipFilter filter : every_filter) {
        Bytes out(4);
        resample(texels, 2, 2, out, 1, 1, layout, filter);
        EXPECT_EQ(out, (Bytes{85, 85, 85, 191})) << name_of(filter);
    }
    // Through the decoder, every filter gives the same second level.
    for (const MipFilter filter : every_filter) {
        TextureImportOptions options;
        options.mip_filter = filter;
        const auto t = Texture::load_from_memory(
            encoded(Picture{Layout::Rgba8, 2, 2, texels}, WriteFormat::Png), options);
        ASSERT_EQ(t->mip_count(), 2u);
        EXPECT_EQ(Bytes(t->bytes().begin() + 16, t->bytes().end()), (Bytes{85, 85, 85, 191}))
            << name_of(filter);
    }
}

// --- Block compression

TEST(BlockCompression, KindsSizesAndDeclines) {
    using enum TexturePixelKind;
    struct Case {
        TexturePixelKind kind;
        CompressionOptions compression;
        std::uint32_t width, height;
        std::optional<TexturePixelKind> result;
        std::size_t bytes;
    };
    const std::vector<Case> cases = {
        {RGBA8, CompressionOptions::Speed, 1, 1, DXT1RGBA, 8},
        {RGBA8, CompressionOptions::Quality, 1, 1, DXT5RGBA, 16},
        {RGB8, CompressionOptions::Quality, 5, 3, DXT5RGBA, 32},
        {RGB8, CompressionOptions::Speed, 5, 3, DXT1RGB, 16},
        {RGB8, CompressionOptions::Speed, 0, 8, DXT1RGB, 0},
        {RGBA8, CompressionOptions::Quality, 8, 0, DXT5RGBA, 0},
        {Luminance8, CompressionOptions::Speed, 4, 4, R8RGTC, 8},
        {Luminance8, CompressionOptions::Quality, 4, 4, R8RGTC, 8},
        {RG8, CompressionOptions::Speed, 4, 4, RG8RGTC, 16},
        {LuminanceAlpha8, CompressionOptions::Quality, 4, 4, RG8RGTC, 16},
        {R8, CompressionOptions::Speed, 4, 4, std::nullopt, 0},
        {BGRA8, CompressionOptions::Speed, 4, 4, std::nullopt, 0},
        {RGBA16, CompressionOptions::Quality, 4, 4, std::nullopt, 0},
        {RGB32F, CompressionOptions::Quality, 4, 4, std::nullopt, 0},
        {DXT5RGBA, CompressionOptions::Quality, 4, 4, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const Bytes texels(static_cast<std::size_t>(c.width) * c.height * texel_size(c.kind).value_or(16),
                           100);
        const auto level = try_compress(c.kind, texels, c.width, c.height, c.compression);
        ASSERT_EQ(level.has_value(), c.result.has_value()) << name_of(c.kind);
        if (!level) continue;
        EXPECT_EQ(level->pixel_kind, *c.result) << name_of(c.kind);
        EXPECT_EQ(level->bytes.size(), c.bytes) << name_of(c.kind);
    }
}

TEST(BlockCompression, BlocksDecodeToTheirTexels) {
    // RGB at quality: every block opens with a plainly opaque alpha block.
    const Picture rgb = patterned(Layout::Rgb8, 5, 3);
    const auto quality = try_compress(TexturePixelKind::RGB8, rgb.samples, 5, 3, CompressionOptions::Quality);
    for (std::size_t b = 0; b < 2; ++b)
        EXPECT_EQ(Bytes(quality->bytes.begin() + b * 16, quality->bytes.begin() + b * 16 + 8),
                  (Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));

    // RGB at speed stays opaque.
    const auto speed = try_compress(TexturePixelKind::RGB8, rgb.samples, 5, 3, CompressionOptions::Speed);
    const Bytes opaque = decode_blocks(TexturePixelKind::DXT1RGB, speed->bytes, 5, 3);
    for (std::size_t t = 0; t < 15; ++t) EXPECT_EQ(opaque[t * 4 + 3], 255) << t;

    // Alpha below 128 is transparent black.
    Bytes clear(4 * 4 * 4, 200);
    for (std::size_t t = 0; t < 16; ++t) clear[t * 4 + 3] = t < 8 ? 0 : 127;
    const auto punched = try_compress(TexturePixelKind::RGBA8, clear, 4, 4, CompressionOptions::Speed);
    EXPECT_EQ(decode_blocks(TexturePixelKind::DXT1RGBA, punched->bytes, 4, 4), Bytes(64, 0));

    // Tiles in row order: four solid quadrants of an 8 × 8 picture.
    const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    Bytes quadrants(8 * 8 * 3);
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 8; ++x)
            std::memcpy(&quadrants[(y * 8 + x) * 3], colours[(y / 4) * 2 + x / 4], 3);
    const auto tiles = try_compress(TexturePixelKind::RGB8, quadrants, 8, 8, CompressionOptions::Quality);
    const Bytes decoded = decode_blocks(TexturePixelKind::DXT5RGBA, tiles->bytes, 8, 8);
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 8; ++x)
            EXPECT_EQ(Bytes(&decoded[(y * 8 + x) * 4], &decoded[(y * 8 + x) * 4] + 3),
                      Bytes(colours[(y / 4) * 2 + x / 4], colours[(y / 4) * 2 + x / 4] + 3));

    // A smooth gradient survives every encoder within 16 per channel.
    Bytes gradient(64 * 64 * 4);
    for (std::size_t y = 0; y < 64; ++y)
        for (std::size_t x = 0; x < 64; ++x) {
            std::uint8_t* t = &gradient[(y * 64 + x) * 4];
            t[0] = static_cast<std::uint8_t>(x * 4);
            t[1] = static_cast<std::uint8_t>(y * 4);
            t[2] = static_cast<std::uint8_t>((x + y) * 2);
            t[3] = static_cast<std::uint8_t>(255 - y * 2);
        }
    auto channel_error = [](const Bytes& a, const Bytes& b, std::size_t channels_checked) {
        int worst = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (i % 4 < channels_checked) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        return worst;
    };
    const auto dxt5 = try_compress(TexturePixelKind::RGBA8, gradient, 64, 64, CompressionOptions::Quality);
    EXPECT_LE(channel_error(decode_blocks(TexturePixelKind::DXT5RGBA, dxt5->bytes, 64, 64), gradient, 4), 16);
    Bytes rg(64 * 64 * 2);
    for (std::size_t t = 0; t < 64 * 64; ++t) {
        rg[t * 2] = gradient[t * 4];
        rg[t * 2 + 1] = gradient[t * 4 + 1];
    }
    const auto bc5 = try_compress(TexturePixelKind::RG8, rg, 64, 64, CompressionOptions::Speed);
    EXPECT_LE(channel_error(decode_blocks(TexturePixelKind::RG8RGTC, bc5->bytes, 64, 64), gradient, 2), 16);
    Bytes grey(64 * 64);
    for (std::size_t t = 0; t < 64 * 64; ++t) grey[t] = gradient[t * 4 + 2];
    const auto bc4 = try_compress(TexturePixelKind::Luminance8, grey, 64, 64, CompressionOptions::Speed);
    const Bytes bc4_texels = decode_blocks(TexturePixelKind::R8RGTC, bc4->bytes, 64, 64);
    for (std::size_t t = 0; t < 64 * 64; ++t) EXPECT_NEAR(bc4_texels[t * 4], grey[t], 16) << t;
}

TEST(BlockCompression, EveryLevelOfAChainIsCompressed) {
    TextureImportOptions options;
    options.compression = CompressionOptions::Speed;
    const auto t =
        Texture::load_from_memory(encoded(patterned(Layout::Rgba8, 16, 8), WriteFormat::Png), options);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->pixel_kind(), TexturePixelKind::DXT1RGBA);
    EXPECT_EQ(t->mip_count(), 4u);  // 16 × 8, 8 × 4, 4 × 2, 2 × 1
    EXPECT_EQ(t->bytes().size(), *mip_chain_bytes(tk::Rectangle{16, 8}, TexturePixelKind::DXT1RGBA, 4));

    // With Linear minification there is one level, compressed as try_compress
    // compresses the picture itself.
    const Picture picture = patterned(Layout::Rgba8, 16, 8);
    TextureImportOptions linear = options;
    linear.minification_filter = TextureMinificationFilter::Linear;
    const auto single = Texture::load_from_memory(encoded(picture, WriteFormat::Png), linear);
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(single->pixel_kind(), TexturePixelKind::DXT1RGBA);
    EXPECT_EQ(single->mip_count(), 1u);
    EXPECT_EQ(single->minification_filter(), TextureMinificationFilter::Linear);
    const auto direct =
        try_compress(TexturePixelKind::RGBA8, picture.samples, 16, 8, CompressionOptions::Speed);
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(single->bytes().size(), 64u);  // 4 × 2 blocks of 8 bytes
    EXPECT_EQ(single->bytes(), direct->bytes);

    // 16-bit pictures are declined and stay as they are.
    const auto wide =
        Texture::load_from_memory(encoded(patterned(Layout::Rgba16, 4, 4), WriteFormat::Png), options);
    EXPECT_EQ(wide->pixel_kind(), TexturePixelKind::RGBA16);
    EXPECT_EQ(wide->bytes().size(), 8u * 21);
}

}  // namespace
