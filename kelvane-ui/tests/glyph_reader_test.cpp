#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "kelvane-ui/font/glyph_reader.hpp"
#include "kelvane-ui/tests/support/fonts.hpp"

namespace {

using namespace kelvane_ui;
using namespace kelvane_ui::testing;

// The coverage an atlas holds for a glyph, cut out of its page.
std::vector<std::uint8_t> atlas_pixels(const Font& font, float height, const FontGlyph& g) {
    const auto& page = font.atlas(height)->pages[g.page];
    const float size = static_cast<float>(font.page_size());
    const auto x0 = static_cast<std::size_t>(std::lround(g.tex_coords.position.x * size));
    const auto y0 = static_cast<std::size_t>(std::lround(g.tex_coords.position.y * size));
    const auto w = static_cast<std::size_t>(g.size.x);
    const auto h = static_cast<std::size_t>(g.size.y);
    std::vector<std::uint8_t> out;
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) out.push_back(page.pixels[(y0 + y) * font.page_size() + x0 + x]);
    return out;
}

struct Sample {
    char32_t character;
    float size;
};
const Sample samples[] = {{U'A', 12.0f},      {U'g', 17.5f},  {U'W', 96.0f},     {U'\u00E9', 33.25f},
                          {U'\u20AC', 8.0f},  {U'1', 220.0f}, {U'.', 14.0f},     {U' ', 20.0f},
                          {U'\u00DF', 61.7f}, {U'Q', 1.5f},   {U'\u4E2D', 24.0f}};

// What the atlas path gives for each sample, made on this thread.
struct Expected {
    std::uint32_t index = 0;
    bool has_bitmap = false;
    std::vector<std::uint8_t> pixels;
    glm::vec2 offset{0.0f};
    glm::vec2 size{0.0f};
    float advance = 0.0f;
};

std::vector<Expected> atlas_results(Font& font) {
    std::vector<Expected> out;
    for (const auto& s : samples) {
        Expected e;
        const char32_t c[] = {s.character};
        const auto shaped = font.shape(std::span(c, 1), s.size);
        e.index = shaped.front().glyph_index;
        e.advance = shaped.front().advance;
        const auto& g = font.glyph(e.index, s.size);
        e.has_bitmap = g.has_bitmap;
        e.offset = g.offset;
        e.size = g.size;
        if (g.has_bitmap) e.pixels = atlas_pixels(font, s.size, g);
        out.push_back(std::move(e));
    }
    return out;
}

// Compares the reader's glyphs with the atlas's; gives the first
// difference as a sentence, empty when all agree.
std::string compare(const GlyphReader& reader, const std::vector<Expected>& expected) {
    for (std::size_t i = 0; i < std::size(samples); ++i) {
        const auto& s = samples[i];
        const auto& e = expected[i];
        const auto index = reader.glyph_index(s.character);
        if (index != e.index) return "glyph index of sample " + std::to_string(i);
        const auto bitmap = reader.rasterise(index, s.size);
        if (!bitmap) return "sample " + std::to_string(i) + ": " + bitmap.error().message;
        if (bitmap->advance != e.advance) return "advance of sample " + std::to_string(i);
        if (!e.has_bitmap) {
            if (!bitmap->pixels.empty()) return "blank sample " + std::to_string(i) + " has pixels";
            continue;
        }
        if (float(bitmap->width) != e.size.x || float(bitmap->height) != e.size.y)
            return "size of sample " + std::to_string(i);
        if (float(bitmap->left) != e.offset.x || float(-bitmap->top) != e.offset.y)
            return "bearing of sample " + std::to_string(i);
        if (bitmap->pixels != e.pixels) return "pixels of sample " + std::to_string(i);
    }
    return {};
}

TEST(GlyphReader, GivesTheAtlasPathsGlyphsFromFourThreadsAtOnce) {
    auto font = *Font::from_memory(sans_bytes());
    const auto expected = atlas_results(font);
    ASSERT_EQ(expected.back().index, 0u) << "the face lacks the last sample: its missing-glyph box";
    ASSERT_TRUE(expected.back().has_bitmap);
    const auto reader = *GlyphReader::of(font);
    const auto rasterised = font.glyphs_rasterised();

    // Copies of one reader share its face: every thread goes through the
    // same lock, several times over, and must see the same glyphs.
    std::vector<std::string> failures(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&, t, copy = reader] {
            for (int round = 0; round < 5 && failures[t].empty(); ++round)
                failures[t] = compare(copy, expected);
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 0; t < failures.size(); ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
    EXPECT_EQ(font.glyphs_rasterised(), rasterised) << "reading glyphs changed no atlas";

    // A reader made from the bytes alone reads the same.
    EXPECT_EQ(compare(*GlyphReader::from_memory(sans_bytes()), expected), "");
}

TEST(GlyphReader, KerningAndLineMetricsAreFreeTypesOwn) {
    const auto bytes = sans_bytes();
    const auto reader = *GlyphReader::from_memory(bytes);
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face), 0);
    ASSERT_TRUE(reader.has_kerning());
    for (const std::u32string pair : {U"AV", U"To", U"Hm"}) {
        const auto left = FT_Get_Char_Index(face, pair[0]);
        const auto right = FT_Get_Char_Index(face, pair[1]);
        FT_Vector delta{};
        ASSERT_EQ(FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &delta), 0);
        EXPECT_EQ(reader.kerning(reader.glyph_index(pair[0]), reader.glyph_index(pair[1])), delta.x)
            << "pair " << char(pair[0]) << char(pair[1]);
        if (pair != U"Hm") {
            EXPECT_LT(delta.x, 0) << "the pair is kerned closer";
        }
    }
    EXPECT_EQ(reader.units_per_em(), face->units_per_EM);
    EXPECT_EQ(reader.ascent(), face->ascender);
    EXPECT_EQ(reader.descent(), face->descender);
    EXPECT_LT(reader.descent(), 0);
    EXPECT_EQ(reader.glyph_count(), std::uint32_t(face->num_glyphs));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(GlyphReader, RefusesWhatItCannotRasteriseWithASentence) {
    const auto reader = *GlyphReader::from_memory(mono_bold_bytes());
    const auto a = reader.glyph_index(U'A');
    struct Case {
        std::uint32_t glyph;
        float size;
        std::string message;
    };
    const Case cases[] = {
        {a, 0.0f, "A glyph size of 0 pixels is not a positive number up to 2048."},
        {a, -3.0f, "A glyph size of -3 pixels is not a positive number up to 2048."},
        {a, std::nanf(""), "A glyph size of nan pixels is not a positive number up to 2048."},
        {a, 4096.0f, "A glyph size of 4096 pixels is not a positive number up to 2048."},
        {reader.glyph_count(), 12.0f,
         "The font has no glyph " + std::to_string(reader.glyph_count()) + ": it has " +
             std::to_string(reader.glyph_count()) + " glyphs."},
    };
    for (const auto& c : cases) {
        const auto bitmap = reader.rasterise(c.glyph, c.size);
        ASSERT_FALSE(bitmap.has_value()) << c.message;
        EXPECT_EQ(bitmap.error().message, c.message);
    }
    const auto no_font =
        GlyphReader::from_memory({'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't', '!', '!'});
    ASSERT_FALSE(no_font.has_value());
    EXPECT_EQ(no_font.error().message, "The font cannot be read: invalid stream operation.");
    // A mono face without a kerning table kerns nothing.
    EXPECT_EQ(reader.kerning(a, reader.glyph_index(U'V')), 0);
}

}  // namespace
