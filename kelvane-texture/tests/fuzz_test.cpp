#include <gtest/gtest.h>

#include "common/tests/support/mutation.hpp"
#include "kelvane-texture/texture.hpp"
#include "support.hpp"

namespace {

using namespace kelvane_texture;
using namespace kelvane_texture::tests;
using picture::WriteFormat;

constexpr std::uint64_t fuzz_limit = 16ull << 20;

std::vector<Bytes> seeds_of(picture::Format format) {
    const Picture rgba = patterned(Layout::Rgba8, 9, 7);
    const Picture rgb = patterned(Layout::Rgb8, 9, 7);
    switch (format) {
        case picture::Format::Png:
            return {encoded(rgba, WriteFormat::Png), encoded(patterned(Layout::La16, 5, 3), WriteFormat::Png),
                    palette_png(2, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}}, {0, 1, 1, 0}, true)};
        case picture::Format::Jpeg:
            return {encoded(rgb, WriteFormat::Jpeg), encoded(patterned(Layout::L8, 9, 7), WriteFormat::Jpeg)};
        case picture::Format::Gif:
            return {gif_file(3, 2, {{1, 2, 3}, {4, 5, 6}}, {0, 1, 0, 1, 0, 1}, 1)};
        case picture::Format::Bmp:
            return {encoded(rgb, WriteFormat::Bmp), encoded(rgba, WriteFormat::Bmp)};
        case picture::Format::Tiff:
            return {encoded(rgba, WriteFormat::Tiff),
                    encoded(patterned(Layout::Rgb32F, 3, 2), WriteFormat::Tiff)};
        case picture::Format::Tga:
            return {encoded(rgba, WriteFormat::Tga), encoded(patterned(Layout::L8, 9, 7), WriteFormat::Tga)};
        case picture::Format::WebP:
            return {encoded(rgba, WriteFormat::WebP), encoded(rgb, WriteFormat::WebP)};
        case picture::Format::Pnm:
            return {pnm_file(rgb), pnm_file(patterned(Layout::L16, 4, 3))};
        case picture::Format::Hdr:
            return {encoded(patterned(Layout::Rgb32F, 4, 3), WriteFormat::Hdr)};
        case picture::Format::Exr:
            return {encoded(patterned(Layout::Rgba32F, 4, 3), WriteFormat::Exr)};
    }
    return {};
}

// Seeded mutations of files the tests wrote, through each decoder and
// through the whole texture decoding: refusals are fine, crashes, sanitizer
// reports and large allocations are not.
TEST(TextureFuzz, EveryDecoderAndTheTextureDecoder) {
    const std::pair<const char*, picture::Format> decoders[] = {
        {"png", picture::Format::Png},   {"jpeg", picture::Format::Jpeg}, {"gif", picture::Format::Gif},
        {"bmp", picture::Format::Bmp},   {"tiff", picture::Format::Tiff}, {"tga", picture::Format::Tga},
        {"webp", picture::Format::WebP}, {"pnm", picture::Format::Pnm},   {"hdr", picture::Format::Hdr},
        {"exr", picture::Format::Exr},
    };
    common::testing::FuzzOptions options;
    options.memory_cap = std::size_t{256} << 20;
    std::vector<Bytes> all;
    for (const auto& [name, format] : decoders) {
        const auto seeds = seeds_of(format);
        all.insert(all.end(), seeds.begin(), seeds.end());
        common::testing::fuzz_reader(
            std::string("texture ") + name, seeds, 300, 45,
            [format = format](const Bytes& input) {
                return picture::decode(input, format, picture::Budget{fuzz_limit}).has_value();
            },
            options);
    }

    DdsSpec cube;
    cube.format = mask_format(0x41, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    cube.caps2 = dds::caps2_cube_map;
    cube.flags |= dds::flag_mip_count;
    cube.mip_count = 3;
    all.push_back(dds_file(cube, Bytes(6 * 84, 3)));
    DdsSpec dxt;
    dxt.format = four_cc_format("DXT5");
    dxt.width = dxt.height = 8;
    all.push_back(dds_file(dxt, Bytes(64, 5)));
    options.tokens = {"DDS ",   "DXT1", "DX10", "\x89PNG", "IHDR", "IDAT",
                      "GIF89a", "II*",  "RIFF", "WEBP",    "BM"};
    common::testing::fuzz_reader(
        "texture load_from_memory", all, 1500, 4545,
        [](const Bytes& input) {
            TextureImportOptions options;
            options.compression = CompressionOptions::Speed;
            const auto texture = Texture::load_from_memory(input, options, fuzz_limit);
            if (!texture) return false;
            // Whatever was taken holds the levels it claims.
            const auto needed = mip_chain_bytes(texture->kind(), texture->pixel_kind(), texture->mip_count());
            EXPECT_TRUE(needed && texture->bytes().size() == *needed);
            return true;
        },
        options);
}

}  // namespace
