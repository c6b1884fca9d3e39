#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/tests/support/counting_allocator.hpp"
#include "common/tests/support/mutation.hpp"
#include "hostile.hpp"
#include "kelvane-texture/texture.hpp"
#include "support.hpp"

namespace {

using namespace kelvane_texture;
using namespace kelvane_texture::tests;
using picture::WriteFormat;

constexpr std::uint64_t import_limit = 512ull << 20;

TEST(PictureBudget, CountsWhatTheImportHoldsAtOnce) {
    using picture::Work;
    // The chains of the worked examples: 256 × 64 RGBA8 and 5 × 3 RGB8.
    EXPECT_EQ(picture::chain_bytes(256, 64, 4), 87376u);
    EXPECT_EQ(picture::chain_bytes(5, 3, 3), 51u);
    EXPECT_EQ(picture::chain_bytes(3, 1, 4), 12u);
    EXPECT_EQ(picture::chain_bytes(1ull << 40, 1ull << 40, 16), std::nullopt);

    struct Case {
        std::uint64_t width, height;
        std::size_t texel;
        picture::Budget budget;
        std::string outcome;  // "fits" or the refusal
    };
    const picture::Budget mips{import_limit, Work::MipChain, picture::largest_texture_side};
    const picture::Budget one{import_limit, Work::OneLevel, picture::largest_texture_side};
    const Case cases[] = {
        {100000, 100000, 4, picture::Budget{},
         "The picture is 100000 by 100000 texels of 4 bytes, over the limit of 536870912 bytes."},
        {20000, 20, 1, mips,
         "The picture is 20000 by 20 texels, more than the 16384 a texture may have on a side."},
        {20, 16385, 1, one,
         "The picture is 20 by 16385 texels, more than the 16384 a texture may have on a side."},
        {11500, 11500, 4, mips,
         "The picture is 11500 by 11500 texels of 4 bytes: its import would hold 1498820128 bytes at once, "
         "over the limit of 536870912 bytes."},
        {16384, 16384, 1, mips,
         "The picture is 16384 by 16384 texels of 1 bytes: its import would hold 760567125 bytes at once, "
         "over the limit of 536870912 bytes."},
        // One level held twice at most: 16384² grey is just the limit.
        {16384, 16384, 1, one, "fits"},
        {16384, 16384, 2, one,
         "The picture is 16384 by 16384 texels of 2 bytes: its import would hold 1073741824 bytes at once, "
         "over the limit of 536870912 bytes."},
        {8192, 4096, 4, mips, "fits"},
        {8192, 8192, 4, mips,
         "The picture is 8192 by 8192 texels of 4 bytes: its import would hold 760567124 bytes at once, over "
         "the limit of 536870912 bytes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " by " + std::to_string(c.height));
        const auto fits = picture::check_size(c.width, c.height, c.texel, c.budget);
        EXPECT_EQ(fits ? std::string("fits") : fits.error().text, c.outcome);
        if (!fits) {
            EXPECT_TRUE(fits.error().conclusive);
        }
    }
}

// OpenEXR files are refused from their header when the library's own
// reading would pass the budget: it decodes whole blocks of scan lines (16
// for ZIP, 256 for DWAB) of every channel, or whole tiles, and keeps tables
// of every chunk. Each case is read under a watch of what it holds.
TEST(OpenExrHeaders, AreRefusedWhenTheLibraryWouldPassTheBudget) {
    constexpr std::uint64_t budget = 16ull << 20;
    const Picture small = patterned(Layout::Rgba32F, 6, 5);
    const Bytes exr = encoded(small, WriteFormat::Exr);
    const std::string over = " over the limit of 16777216 bytes.";
    std::vector<std::pair<std::string, std::int32_t>> many_channels;
    for (int c = 0; c < 24; ++c) many_channels.push_back({"C" + std::to_string(c), 2});
    struct Case {
        const char* name;
        Bytes file;
        std::uint64_t budget;
        std::string outcome;  // the refusal, "damaged" for any other error, or "decodes"
    };
    const Case cases[] = {
        // What a seeded fuzzing run found: 8 MiB of texels on one line, read
        // by ZIP in blocks of 16 lines (the library asked for 2 × 128 MiB).
        {"written file claiming 524292 by 1", exr_claiming(exr, 524292, 1), budget,
         "The OpenEXR file is read in blocks of 16 lines of 8388672 bytes: its reading would hold 545263704 "
         "bytes at once," +
             over},
        {"524292 by 1", exr_file({.width = 524292, .height = 1}), budget,
         "The OpenEXR file is read in blocks of 16 lines of 8388672 bytes: its reading would hold 545263704 "
         "bytes at once," +
             over},
        {"24 float channels in DWAB blocks of 256 lines",
         exr_file({.width = 1024, .height = 16, .compression = 9, .channels = many_channels}), budget,
         "The OpenEXR file is read in blocks of 256 lines of 98304 bytes: its reading would hold 100925704 "
         "bytes at once," +
             over},
        {"ripmaps of 1 by 1 tiles, their offsets present",
         exr_file({.width = 64,
                   .height = 64,
                   .tiled = true,
                   .tile_width = 1,
                   .tile_height = 1,
                   .level_mode = 2,
                   .offsets = 16129}),
         512 << 10,
         "The OpenEXR file is read in 16129 tiles of 1 by 1 texels of 16 bytes: its reading would hold "
         "969848 "
         "bytes at once, over the limit of 524288 bytes."},
        {"ripmaps of 1 by 1 tiles",
         exr_file({.width = 512,
                   .height = 512,
                   .tiled = true,
                   .tile_width = 1,
                   .tile_height = 1,
                   .level_mode = 2}),
         budget,
         "The OpenEXR file is damaged: its 1046529 chunk offsets do not fit in the 8 bytes after its "
         "header."},
        {"mipmaps of 1 by 1 tiles",
         exr_file(
             {.width = 64, .height = 64, .tiled = true, .tile_width = 1, .tile_height = 1, .level_mode = 1}),
         budget,
         "The OpenEXR file is damaged: its 5461 chunk offsets do not fit in the 8 bytes after its header."},
        {"a tile wider than the picture",
         exr_file({.tiled = true, .tile_width = 5, .tile_height = 1, .offsets = 3}), budget,
         "The OpenEXR file is damaged: its header cannot be read."},
        {"compression 10", exr_file({.compression = 10}), budget,
         "The OpenEXR file is damaged: its compression is unknown."},
        // Within the budget the library reads on, and finds no chunks.
        {"1024 by 16 in ZIP blocks, no chunks", exr_file({.width = 1024, .height = 16}), budget, "damaged"},
        {"the written file", exr, budget, "decodes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const common::testing::MemoryWatch watch(c.budget);
        const auto decoded = picture::decode(c.file, picture::Format::Exr, picture::Budget{c.budget});
        EXPECT_FALSE(watch.refused());
        EXPECT_LE(watch.peak(), c.budget);
        if (c.outcome == "decodes") {
            ASSERT_TRUE(decoded.has_value()) << decoded.error().text;
            EXPECT_EQ(decoded->samples, small.samples);
        } else if (c.outcome == "damaged") {
            ASSERT_FALSE(decoded.has_value());
            EXPECT_TRUE(decoded.error().text.starts_with("The OpenEXR file is damaged: "))
                << decoded.error().text;
        } else {
            ASSERT_FALSE(decoded.has_value());
            EXPECT_EQ(decoded.error().text, c.outcome);
        }
    }
}

struct HostileCase {
    std::string name;
    Bytes file;
    std::string outcome;  // an error's whole text, or "within limits"
};

// One case or more per decoder: a bomb that claims a huge size with little
// compressed data, a header that claims more than the file holds, and a
// copy of a good file cut to two thirds of its length.
std::vector<HostileCase> hostile_files() {
    const std::string image = "Image loading error ";
    auto import_refusal = [&](std::uint64_t w, std::uint64_t h, std::size_t texel) {
        const picture::Budget mips{import_limit, picture::Work::MipChain, picture::largest_texture_side};
        return image + picture::check_size(w, h, texel, mips).error().text;
    };
    const auto side = [&](std::uint64_t w, std::uint64_t h) {
        return image + "The picture is " + std::to_string(w) + " by " + std::to_string(h) +
               " texels, more than the 16384 a texture may have on a side.";
    };
    const Picture rgba = patterned(Layout::Rgba8, 24, 17);
    const Picture rgb = patterned(Layout::Rgb8, 24, 17);
    const Bytes tiff = encoded(patterned(Layout::L8, 24, 17), WriteFormat::Tiff);
    const Bytes exr = encoded(patterned(Layout::Rgba32F, 6, 5), WriteFormat::Exr);
    const Bytes bmp = encoded(rgb, WriteFormat::Bmp);
    const Bytes jpeg = encoded(rgb, WriteFormat::Jpeg);
    const Bytes gif = gif_file(3, 2, {{1, 2, 3}, {4, 5, 6}}, {0, 1, 0, 1, 0, 1}, -1);
    DdsSpec dxt1;
    dxt1.format = four_cc_format("DXT1");
    dxt1.width = dxt1.height = 65536;
    // A raw TGA of 24 × 17 grey texels and one of RGB, and the same RGB in
    // run-length packets of 17 texels (a run, then raw texels by turns).
    const Bytes grey_texels = patterned(Layout::L8, 24, 17).samples;
    Bytes packets;
    for (int p = 0; p < 24; ++p) {
        const bool run = p % 2 == 0;
        packets.push_back(static_cast<std::uint8_t>((run ? 0x80 : 0) | 16));
        for (int t = 0; t < (run ? 1 : 17); ++t)
            packets.insert(packets.end(), {1, 2, static_cast<std::uint8_t>(t)});
    }
    const Bytes rle = tga_file(10, 24, 17, 24, packets);
    const Bytes raw = tga_file(2, 24, 17, 24, rgb.samples);

    return {
        // Bombs.
        {"png 16384² grey bomb", png_bomb(16384, 16384, 1), import_refusal(16384, 16384, 1)},
        {"png 11500² RGBA bomb", png_bomb(11500, 11500, 4), import_refusal(11500, 11500, 4)},
        {"png 1024² RGBA bomb within the budget", png_bomb(1024, 1024, 4), "within limits"},
        // Headers that claim more than the file holds.
        {"png claiming 100000²", png_claiming(encoded(rgba, WriteFormat::Png), 100000, 100000),
         side(100000, 100000)},
        {"tiff claiming 20000²", tiff_claiming(tiff, 20000, 20000), import_refusal(20000, 20000, 1)},
        {"exr claiming 5700²", exr_claiming(exr, 5700, 5700), import_refusal(5700, 5700, 16)},
        {"jpeg claiming 65000²", jpeg_claiming(jpeg, 65000, 65000), side(65000, 65000)},
        {"gif claiming 65535²", gif_claiming(gif, 65535, 65535), side(65535, 65535)},
        {"bmp claiming 11500²", bmp_claiming(bmp, 11500, 11500), import_refusal(11500, 11500, 4)},
        {"bmp claiming 2000² (data)", bmp_claiming(bmp, 2000, 2000),
         image + "The picture's data ends after 1224 of 12000000 bytes."},
        {"webp claiming 16384²", webp_claiming(16384, 16384), import_refusal(16384, 16384, 4)},
        {"pnm claiming 20000²",
         Bytes{'P', '5', ' ', '9', '0', '0', '0', ' ', '9', '0', '0', '0', ' ', '2', '5', '5', '\n', 0, 0},
         image + "The PNM file holds fewer samples than its size needs."},
        {"hdr claiming 20000²",
         [] {
             const std::string text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 20000 +X 20000\n";
             Bytes b(text.begin(), text.end());
             b.resize(b.size() + 16, 2);
             return b;
         }(),
         side(20000, 20000)},
        {"tga of 26 bytes claiming 8192²", tga_file(2, 8192, 8192, 32, Bytes(8, 7)),
         import_refusal(8192, 8192, 4)},
        {"tga of 26 bytes claiming 4096²", tga_file(2, 4096, 4096, 32, Bytes(8, 7)),
         image + "The picture's data ends after 8 of 67108864 bytes."},
        {"run-length tga of 28 bytes claiming 11500²",
         tga_file(10, 11500, 11500, 24, {0xFF, 1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7}),
         import_refusal(11500, 11500, 4)},
        {"run-length tga of 28 bytes claiming 4000²",
         tga_file(10, 4000, 4000, 24, {0xFF, 1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7}),
         image + "The picture's data ends after 10 of 500000 bytes."},
        {"dds claiming 65536²", dds_file(dxt1, Bytes(16, 0)),
         image + "The DDS file holds 16 bytes of pixel data, fewer than the 2147483648 its levels need."},
        // Good files cut to two thirds.
        {"raw tga cut", cut(raw, 2, 3), image + "The picture's data ends after 810 of 1224 bytes."},
        {"grey tga cut", cut(tga_file(3, 24, 17, 8, grey_texels), 2, 3),
         image + "The picture's data ends after 266 of 408 bytes."},
        {"run-length tga cut", cut(rle, 2, 3), image + "The picture's data ends after 442 of 456 bytes."},
        {"bmp cut", cut(bmp, 2, 3), image + "The picture's data ends after 798 of 1224 bytes."},
        {"png cut", cut(encoded(rgba, WriteFormat::Png), 2, 3), "any error"},
        {"tiff cut", cut(tiff, 2, 3), "any error"},
        {"exr cut", cut(exr, 2, 3), "any error"},
        {"gif cut", cut(gif, 2, 3), "any error"},
        {"webp cut", cut(encoded(rgba, WriteFormat::WebP), 2, 3), "any error"},
        {"jpeg cut", cut(jpeg, 2, 3), "within limits"},
        {"hdr cut", cut(encoded(patterned(Layout::Rgb32F, 24, 17), WriteFormat::Hdr), 2, 3), "any error"},
        {"hdr with a packet of no texels",
         [] {
             const std::string text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n";
             Bytes b(text.begin(), text.end());
             b.insert(b.end(), {2, 2, 0, 8, 0, 0, 0, 0});
             return b;
         }(),
         image + "The HDR file is damaged: a packet holds no texels."},
    };
}

// What a hostile file may become: an error as the table says, or a texture
// no larger than its own claim within the budget.
bool outcome_matches(const HostileCase& c, const std::expected<Texture, TextureError>& texture) {
    if (c.outcome == "within limits")
        return !texture || (texture->bytes().size() <= import_limit && texture->mip_count() >= 1);
    if (c.outcome == "any error") return !texture;
    return error_of(texture) == c.outcome;
}

TEST(HostilePictures, AreRefusedOrKeptWithinLimits) {
    for (const auto& c : hostile_files()) {
        SCOPED_TRACE(c.name);
        const auto texture = Texture::load_from_memory(c.file, TextureImportOptions{});
        EXPECT_TRUE(outcome_matches(c, texture)) << error_of(texture) << "\n  wanted: " << c.outcome;
    }
}

// The same files in a process allowed only 1 GiB of address space beyond
// what it holds (under the address sanitizer: where no allocation may pass
// 512 MiB): no abort, no escaping std::bad_alloc, no decoding that runs on.
// Each case is refused or decoded in milliseconds; the alarm only catches a
// decoder that loops, so it is set far above that (10 seconds, 20 under the
// sanitizers, whose checks slow our own code down tenfold), where a busy
// two-core machine that holds the process for a while cannot reach it.
TEST(HostilePictures, FitInAGibibyteOfAddressSpace) {
    const auto files = hostile_files();
    std::vector<CappedCase> cases;
    for (const auto& c : files)
        cases.push_back(
            {c.name,
             [&c] { return outcome_matches(c, Texture::load_from_memory(c.file, TextureImportOptions{})); }});
#if defined(__SANITIZE_ADDRESS__)
    constexpr unsigned seconds = 20;
    constexpr std::size_t room = import_limit;
#else
    constexpr unsigned seconds = 10;
    constexpr std::size_t room = std::size_t{1} << 30;
#endif
    EXPECT_EQ(run_in_small_address_space(room, seconds, cases), "");
}

// What TGA and BMP files really allow is still read: run-length packets
// across rows and past the last texel, the last BMP row without its padding,
// BMP rows stored from the top.
TEST(HostilePictures, WholeTgaAndBmpVariantsStillDecode) {
    const Picture rgb = patterned(Layout::Rgb8, 5, 3);
    Bytes bottom_up;  // BGR rows padded to 16 bytes, the bottom row first
    for (int y = 2; y >= 0; --y) {
        for (int x = 0; x < 5; ++x) {
            const std::uint8_t* t = &rgb.samples[(static_cast<std::size_t>(y) * 5 + x) * 3];
            bottom_up.insert(bottom_up.end(), {t[2], t[1], t[0]});
        }
        bottom_up.push_back(0);
    }
    const Bytes bmp = encoded(rgb, WriteFormat::Bmp);
    Bytes top_down = bmp_claiming(bmp, 5, -3);
    // Rows in reverse order for the negative height.
    const std::size_t offset = bmp[10];
    for (int y = 0; y < 3; ++y)
        std::copy(bottom_up.begin() + (2 - y) * 16, bottom_up.begin() + (3 - y) * 16,
                  top_down.begin() + static_cast<std::ptrdiff_t>(offset) + y * 16);
    const Bytes unpadded(bmp.begin(), bmp.end() - 1);

    // 15 texels: a run of 7 across the first row's end, a raw packet of 3,
    // then a run of 128 of which 5 are needed.
    Bytes packets = {0x86, 9, 8, 7, 0x02, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0xFF, 4, 5, 6};
    Bytes expected;
    for (int i = 0; i < 7; ++i) expected.insert(expected.end(), {7, 8, 9});
    expected.insert(expected.end(), {1, 1, 1, 2, 2, 2, 3, 3, 3});
    for (int i = 0; i < 5; ++i) expected.insert(expected.end(), {6, 5, 4});

    struct Case {
        const char* name;
        Bytes file;
        Bytes texels;
    };
    const Case cases[] = {
        {"bmp", bmp, rgb.samples},
        {"bmp without the last row's padding", unpadded, rgb.samples},
        {"bmp stored from the top", top_down, rgb.samples},
        {"run-length tga", tga_file(10, 5, 3, 24, packets), expected},
        {"stb's own run-length tga", encoded(rgb, WriteFormat::Tga), rgb.samples},
    };
    TextureImportOptions one_level;
    one_level.minification_filter = TextureMinificationFilter::Linear;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto texture = Texture::load_from_memory(c.file, one_level);
        ASSERT_TRUE(texture.has_value()) << error_of(texture);
        EXPECT_EQ(texture->bytes(), c.texels);
    }
}

// Seeded mutations of small TGA files: whatever decodes is made from the
// file's own data. A run-length packet of two bytes or more gives at most 128
// texels, so no texture may hold more than 64 texels per byte of its file.
TEST(HostilePictures, MutatedSmallTgasHoldNoMoreThanTheirData) {
    const Picture rgba = patterned(Layout::Rgba8, 5, 4);
    const std::vector<Bytes> seeds = {
        tga_file(2, 5, 4, 32, rgba.samples),
        encoded(rgba, WriteFormat::Tga),
        encoded(patterned(Layout::L8, 6, 3), WriteFormat::Tga),
        tga_file(10, 30, 30, 24, {0xFF, 1, 2, 3, 0xFF, 4, 5, 6, 0xFF, 7, 8, 9, 0xFF, 1, 1, 1,
                                  0xFF, 2, 2, 2, 0xFF, 3, 3, 3, 0xFF, 4, 4, 4, 0x83, 5, 5, 5}),
    };
    common::testing::FuzzOptions options;
    options.memory_cap = std::size_t{64} << 20;
    common::testing::fuzz_reader(
        "small tga", seeds, 3000, 2893,
        [](const Bytes& input) {
            TextureImportOptions one_level;
            one_level.minification_filter = TextureMinificationFilter::Linear;
            const auto texture = Texture::load_from_memory(input, one_level);
            if (!texture) return false;
            const auto* shape = std::get_if<texture_kind::Rectangle>(&texture->kind());
            EXPECT_TRUE(shape != nullptr);
            if (shape != nullptr) {
                EXPECT_LE(std::uint64_t{shape->width} * shape->height, 64 * input.size()) << input.size();
            }
            return true;
        },
        options);
}

// The import of a 4096² RGBA8 PNG with its whole mip chain holds at most the
// decoded picture, the output (reserved once at the chain's size) and the
// level being made.
TEST(TextureImportMemory, MipChainHoldsThePictureTheOutputAndOneLevel) {
    constexpr std::uint32_t side = 4096;
    Picture picture{Layout::Rgba8, side, side, Bytes(std::size_t{side} * side * 4, 0)};
    for (std::size_t i = 0; i < picture.samples.size(); i += 4) {
        picture.samples[i] = static_cast<std::uint8_t>(i >> 12);
        picture.samples[i + 3] = 255;
    }
    const Bytes png = encoded(picture, WriteFormat::Png);
    picture.samples = {};
    const std::size_t level0 = std::size_t{side} * side * 4;
    const std::size_t chain = *picture::chain_bytes(side, side, 4);

    std::size_t peak = 0;
    {
        const common::testing::MemoryWatch watch;
        const auto texture = Texture::load_from_memory(png, TextureImportOptions{});
        ASSERT_TRUE(texture.has_value()) << error_of(texture);
        EXPECT_EQ(texture->mip_count(), 13u);
        EXPECT_EQ(texture->bytes().size(), chain);
        peak = watch.peak();
    }
    // The decoder's row pointers and the library's state take a little more.
    const std::size_t allowed = level0 + chain + level0 / 4 + (std::size_t{1} << 20);
    EXPECT_LE(peak, allowed) << "picture " << level0 << ", output " << chain;
    std::printf(
        "import of a 4096² RGBA8 PNG with its mip chain: peak %zu bytes (picture %zu + output %zu + "
        "next level %zu)\n",
        peak, level0, chain, level0 / 4);
}

}  // namespace
