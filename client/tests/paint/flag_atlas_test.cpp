// The flag atlases built into the program: the checks that tie them to the
// country and car-flag lists, one build however many threads ask first, a
// country's decal picture cut from the large atlas, and the car flags in
// their cells.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "client/paint/built_in.hpp"
#include "client/paint/decals/flag_picture.hpp"
#include "client/paint/decals/rgba8.hpp"
#include "client/paint/flags/atlas.hpp"
#include "game/wire/style/countries.hpp"
#include "game/wire/style/special_flags.hpp"
#include "kelvane-texture/picture/picture.hpp"

namespace client::paint::flags {
namespace {

using kelvane_texture::Texture;
using kelvane_texture::TextureKind;
using kelvane_texture::TexturePixelKind;
namespace kind = kelvane_texture::texture_kind;

// A small atlas with every listed cell grey and every cell past them black.
std::vector<std::uint8_t> fitting_atlas_bytes() {
    std::vector<std::uint8_t> rgb(std::size_t(SMALL_WIDTH) * SMALL_HEIGHT * 3, 0);
    for (std::uint32_t y = 0; y < SMALL_HEIGHT; ++y)
        for (std::uint32_t x = 0; x < SMALL_WIDTH; ++x) {
            const std::uint32_t cell = (y / SMALL_CELL_HEIGHT) * ATLAS_COLUMNS + x / SMALL_CELL_WIDTH;
            if (cell < FLAG_CELLS) std::memset(&rgb[(std::size_t(y) * SMALL_WIDTH + x) * 3], 90, 3);
        }
    return rgb;
}

void paint_cell(std::vector<std::uint8_t>& rgb, std::uint32_t cell, std::uint8_t value, bool one_pixel) {
    const std::uint32_t x0 = (cell % ATLAS_COLUMNS) * SMALL_CELL_WIDTH,
                        y0 = (cell / ATLAS_COLUMNS) * SMALL_CELL_HEIGHT;
    for (std::uint32_t y = y0; y < y0 + SMALL_CELL_HEIGHT; ++y)
        for (std::uint32_t x = x0; x < x0 + SMALL_CELL_WIDTH; ++x)
            if (!one_pixel || (x == x0 + 30 && y == y0 + 20))
                std::memset(&rgb[(std::size_t(y) * SMALL_WIDTH + x) * 3], value, 3);
}

// What the check says, "" when the atlas fits.
std::string refusal(const Texture& atlas) {
    const auto fits = check_small_atlas(atlas);
    return fits ? std::string() : fits.error();
}

Texture rgb_texture(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgb) {
    auto t = Texture::from_bytes(TextureKind(kind::Rectangle{width, height}), TexturePixelKind::RGB8,
                                 std::move(rgb));
    if (!t) throw std::runtime_error("the fixture is the size it says");
    return std::move(*t);
}

TEST(FlagAtlas, TheSmallAtlasCheckNamesWhatDoesNotFitTheLists) {
    struct Case {
        std::string_view name;
        std::vector<std::uint32_t> emptied;  // listed cells made black
        std::vector<std::uint32_t> filled;   // cells past the list given one lit pixel
        std::string want;                    // "" when it fits
    };
    const Case cases[] = {
        {"fits", {}, {}, ""},
        {"a country without its flag",
         {5},
         {},
         "data/flags/flags.png was built for another country list (no flag in cells [5], flags past the list "
         "in "
         "cells [])"},
        {"a car flag missing and flags past the list",
         {209},
         {210, 223},
         "data/flags/flags.png was built for another country list (no flag in cells [209], flags past the "
         "list in "
         "cells [210, 223])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> rgb = fitting_atlas_bytes();
        for (std::uint32_t cell : c.emptied) paint_cell(rgb, cell, 0, false);
        for (std::uint32_t cell : c.filled) paint_cell(rgb, cell, 1, true);
        EXPECT_EQ(refusal(rgb_texture(SMALL_WIDTH, SMALL_HEIGHT, std::move(rgb))), c.want);
    }

    // The wrong size, pixel kind and shape are named before any cell is read.
    EXPECT_EQ(refusal(rgb_texture(1152, 783, std::vector<std::uint8_t>(1152 * 783 * 3))),
              "data/flags/flags.png is 1152x783 but 210 flags need 1152x784");
    auto rgba =
        Texture::from_bytes(TextureKind(kind::Rectangle{SMALL_WIDTH, SMALL_HEIGHT}), TexturePixelKind::RGBA8,
                            std::vector<std::uint8_t>(std::size_t(SMALL_WIDTH) * SMALL_HEIGHT * 4));
    ASSERT_TRUE(rgba);
    EXPECT_EQ(refusal(*rgba), "data/flags/flags.png is RGBA8, not 8 bit RGB");
    auto line = Texture::from_bytes(TextureKind(kind::Line{4}), TexturePixelKind::RGB8,
                                    std::vector<std::uint8_t>(12));
    ASSERT_TRUE(line);
    EXPECT_TRUE(refusal(*line).starts_with("data/flags/flags.png is a Line")) << refusal(*line);
}

TEST(FlagAtlas, EightThreadsAskingFirstShareOneBuildOfEachAtlas) {
    struct Seen {
        const void* small = nullptr;
        const void* pixels = nullptr;
        const void* large = nullptr;
    };
    std::vector<Seen> seen(8);
    std::vector<std::thread> threads;
    for (Seen& s : seen)
        threads.emplace_back([&s] {
            s.small = &texture();
            s.large = &large_texture();
            s.pixels = &large_pixels();
        });
    for (std::thread& t : threads) t.join();
    for (const Seen& s : seen) {
        EXPECT_EQ(s.small, seen[0].small);
        EXPECT_EQ(s.pixels, seen[0].pixels);
        EXPECT_EQ(s.large, seen[0].large);
    }
    // Handles handed out later are the same resources.
    EXPECT_TRUE(texture() ==
                *static_cast<const kelvane_texture::texture_resource::TextureResource*>(seen[0].small));

    // The built-in atlases are what the lists need.
    const auto small = texture().data_ref();
    const auto* flat = std::get_if<kind::Rectangle>(&small->kind());
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->width, 1152u);
    EXPECT_EQ(flat->height, 784u);
    EXPECT_EQ(small->pixel_kind(), TexturePixelKind::RGB8);
    EXPECT_GT(small->mip_count(), 1u);
    EXPECT_EQ(refusal(*small), "");
    const auto large = large_texture().data_ref();
    EXPECT_EQ(std::get<kind::Rectangle>(large->kind()), (kind::Rectangle{4224, 2800}));
    EXPECT_EQ(large->pixel_kind(), TexturePixelKind::RGBA8);
    EXPECT_EQ(large_pixels().width, 4224u);
    EXPECT_EQ(large_pixels().height, 2800u);
    EXPECT_EQ(large_pixels().rgba.size(), 4224u * 2800u * 4u);
}

// The pixels the flag pictures are cut from, taken from the large atlas's
// texture, are its file's pixels as decoded.
TEST(FlagAtlas, TheLargeAtlasPixelsAreItsFileDecoded) {
    const auto decoded = kelvane_texture::picture::decode(built_in::flags_large_png(), std::nullopt);
    ASSERT_TRUE(decoded.has_value());
    const auto rgba = decals::rgba8(*decoded);
    ASSERT_TRUE(rgba.has_value());
    EXPECT_EQ(large_pixels().width, decoded->width);
    EXPECT_EQ(large_pixels().height, decoded->height);
    EXPECT_TRUE(large_pixels().rgba == *rgba);
}

TEST(FlagAtlas, EveryListedCellOfTheLargeAtlasHoldsAFlagAndTheRestIsBlack) {
    const decals::Pixels& atlas = large_pixels();
    static_assert(FLAG_CELLS == 143 + 67);
    ASSERT_EQ(game::wire::style::COUNTRIES.size() + game::wire::style::SPECIAL_FLAGS.size(), FLAG_CELLS);
    for (std::uint32_t cell = 0; cell < ATLAS_CELLS; ++cell) {
        const std::size_t x0 = (cell % ATLAS_COLUMNS) * LARGE_CELL_WIDTH,
                          y0 = (cell / ATLAS_COLUMNS) * LARGE_CELL_HEIGHT;
        bool lit = false, opaque = true;
        for (std::size_t y = y0 + LARGE_INSET; y < y0 + LARGE_INSET + LARGE_FLAG_HEIGHT; y += 3)
            for (std::size_t x = x0 + LARGE_INSET; x < x0 + LARGE_INSET + LARGE_FLAG_WIDTH; x += 3) {
                const std::uint8_t* p = &atlas.rgba[(y * atlas.width + x) * 4];
                lit = lit || p[0] != 0 || p[1] != 0 || p[2] != 0;
                opaque = opaque && p[3] == 255;
            }
        if (cell < FLAG_CELLS) {
            EXPECT_TRUE(lit && opaque) << "cell " << cell << " holds an opaque flag";
        } else {
            EXPECT_FALSE(lit) << "cell " << cell << " is black";
        }
    }
}

TEST(FlagAtlas, ACountrysDecalPictureIsItsFlagCutFromTheLargeAtlas) {
    const decals::Pixels& atlas = large_pixels();
    const decals::Picture zw = decals::flag_picture("ZW");
    const auto* pixels = std::get_if<decals::Pixels>(&zw);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels->width, 256u);
    EXPECT_EQ(pixels->height, 192u);
    ASSERT_EQ(pixels->rgba.size(), 196'608u);
    // Zimbabwe, country 142, sits at column 14, row 8: its flag from (3700, 1604).
    for (const auto& [x, y] : {std::pair{0u, 0u}, {255u, 0u}, {0u, 191u}, {255u, 191u}, {100u, 77u}})
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ(pixels->rgba[(y * 256 + x) * 4 + k],
                      atlas.rgba[((1604 + y) * atlas.width + 3700 + x) * 4 + k])
                << x << ", " << y;

    for (std::string_view code : {"XX", "de", "", "DEU"})
        EXPECT_TRUE(std::holds_alternative<decals::Blank>(decals::flag_picture(code))) << code;
    const decals::Picture de = decals::flag_picture("DE");
    ASSERT_TRUE(std::holds_alternative<decals::Pixels>(de));
    // Germany's stripes run black, red, gold from the top.
    const auto& rgba = std::get<decals::Pixels>(de).rgba;
    const auto at = [&](std::size_t y) { return &rgba[(y * 256 + 128) * 4]; };
    EXPECT_LT(at(20)[0] + at(20)[1] + at(20)[2], 60);
    EXPECT_GT(at(96)[0], 180);
    EXPECT_LT(at(96)[1], 60);
    EXPECT_GT(at(170)[0], 200);
    EXPECT_GT(at(170)[1], 150);
}

}  // namespace
}  // namespace client::paint::flags
