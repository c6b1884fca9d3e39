#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tests/support/mutation.hpp"
#include "kelvane-ui/font/access.hpp"
#include "kelvane-ui/font/font.hpp"
#include "kelvane-ui/tests/support/fonts.hpp"

namespace {

using namespace kelvane_ui;
using namespace kelvane_ui::testing;

TEST(Font, BytesThatAreNoFontGiveFreeTypesReason) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string reason;
    };
    auto truncated = mono_bold_bytes();
    truncated.resize(12);
    const Case cases[] = {
        {"empty", {}, "invalid argument"},
        {"short text", {'h', 'e', 'l', 'l', 'o', ' ', 'f', 'o', 'n', 't'}, "invalid stream operation"},
        {"a page of zeros", std::vector<std::uint8_t>(4096, 0), "unknown file format"},
        {"a font's first twelve bytes", truncated, "invalid stream operation"},
    };
    for (const auto& c : cases) {
        auto font = Font::from_memory(c.bytes);
        ASSERT_FALSE(font.has_value()) << c.name;
        EXPECT_EQ(font.error().message, "The font cannot be read: " + c.reason + ".") << c.name;
    }
}

TEST(Font, ReadsTheMonoFaceWithItsNameAndTypeId) {
    const auto font = mono_bold_font();
    EXPECT_EQ(font.name(), "DejaVu Sans Mono Bold");
    EXPECT_EQ(Font::data_type_uuid().to_string(), "692fec79-103a-483c-bb0b-9fc3a349cb48");
    EXPECT_GT(font.metrics(28).ascender, 0.0f);
    EXPECT_LT(font.metrics(28).descender, 0.0f);
}

TEST(Font, EveryMonoGlyphHasOneAdvanceAndEachCharacterOneGlyph) {
    const auto font = mono_bold_font();
    std::u32string printable;
    for (char32_t c = 0x20; c < 0x7F; ++c) printable += c;
    printable += U"fiffl\u00E9\u00DF\u20AC";  // would-be ligatures and a few beyond ASCII
    const auto glyphs = font.shape(std::span(printable.data(), printable.size()), 28);
    ASSERT_EQ(glyphs.size(), printable.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_FLOAT_EQ(glyphs[i].advance, 28 * mono_advance_per_em) << "character " << i;
        EXPECT_NE(glyphs[i].glyph_index, 0u) << "character " << i;
    }
    EXPECT_TRUE(font.has_glyph(U'A'));
    EXPECT_FALSE(font.has_glyph(U'\U0001F600'));
}

TEST(Font, GlyphsAreRasterisedOnceAndMarkTheirPageModified) {
    auto font = mono_bold_font();
    const auto a = font.shape(std::span<const char32_t>(U"AB", 2), 20);
    const auto& first = font.glyph(a[0].glyph_index, 20);
    ASSERT_TRUE(first.has_bitmap);
    EXPECT_EQ(font.glyphs_rasterised(), 1u);
    auto* atlas = font.atlas(20);
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(atlas->pages.size(), 1u);
    EXPECT_TRUE(atlas->pages[0].modified);
    EXPECT_EQ(atlas->pages[0].pixels.size(), std::size_t(default_page_size) * default_page_size);

    atlas->pages[0].modified = false;
    font.glyph(a[0].glyph_index, 20);  // known: nothing added
    EXPECT_FALSE(atlas->pages[0].modified);
    EXPECT_EQ(font.glyphs_rasterised(), 1u);
    font.glyph(a[1].glyph_index, 20);  // new: added and marked
    EXPECT_TRUE(atlas->pages[0].modified);
    EXPECT_EQ(font.glyphs_rasterised(), 2u);

    // The coverage lies where the glyph says, on its page.
    const auto& g = font.glyph(a[0].glyph_index, 20);
    const auto& page = atlas->pages[g.page];
    std::uint32_t inked = 0;
    const auto x0 = static_cast<std::uint32_t>(g.tex_coords.position.x * default_page_size);
    const auto y0 = static_cast<std::uint32_t>(g.tex_coords.position.y * default_page_size);
    for (std::uint32_t y = 0; y < g.size.y; ++y)
        for (std::uint32_t x = 0; x < g.size.x; ++x)
            inked += page.pixels[(y0 + y) * default_page_size + x0 + x] > 0;
    EXPECT_GT(inked, g.size.x * g.size.y / 4);
    EXPECT_LT(g.offset.y, 0.0f);  // above the baseline
}

TEST(Font, FullPagesOpenNewOnesAndGlyphsLargerThanAPageHaveNoBitmap) {
    auto font = mono_bold_font(32);
    const std::u32string text = U"ABCDEFGHIJ";
    const auto glyphs = font.shape(std::span(text.data(), text.size()), 14);
    for (const auto& g : glyphs) EXPECT_TRUE(font.glyph(g.glyph_index, 14).has_bitmap);
    EXPECT_GT(font.atlas(14)->pages.size(), 1u);
    EXPECT_FALSE(font.glyph(glyphs[0].glyph_index, 200).has_bitmap);  // 200 px fits no 32 px page
    EXPECT_FALSE(font.glyph(glyphs[0].glyph_index, -3).has_bitmap);
    EXPECT_FALSE(font.glyph(glyphs[0].glyph_index, std::nanf("")).has_bitmap);
}

TEST(Font, ShadowGlyphsAreTheOutlineGrownByTheDilation) {
    auto font = mono_bold_font();
    const auto glyph = font.shape(std::span<const char32_t>(U"O", 1), 28)[0].glyph_index;
    const FontGlyph plain = font.glyph(glyph, 28);
    const FontGlyph grown = font.glyph(glyph, 28, 0.045f * 28);
    EXPECT_GT(grown.size.x, plain.size.x + 1.5f);
    EXPECT_LT(grown.offset.x, plain.offset.x);
    EXPECT_EQ(font.atlas(28)->glyphs.size(), 2u);
}

TEST(FontPageTextures, EveryPageOfEveryAtlasOfALoadedFontAndNothingOfOneLoading) {
    auto font = mono_bold(32);
    std::size_t pages = 0;
    with_font(font.untyped, [&](Font& f) {
        const std::u32string text = U"ABCDEFGHIJ";
        for (const float height : {14.0f, 20.0f}) {
            for (const auto& g : f.shape(std::span(text.data(), text.size()), height))
                f.glyph(g.glyph_index, height);
            pages += f.atlas(height)->pages.size();
        }
        return true;
    });
    ASSERT_GT(pages, 2u);
    const auto textures = font_page_textures(font.untyped);
    EXPECT_EQ(textures.size(), pages);
    with_font(font.untyped, [&](Font& f) {
        for (auto& [height, atlas] : f.atlases()) {
            for (auto& page : atlas.pages) {
                EXPECT_FALSE(page.modified);
                EXPECT_TRUE(page.texture.has_value());
            }
        }
        return true;
    });
    EXPECT_EQ(font_page_textures(font.untyped), textures);  // nothing changed: the same textures

    const auto loading = kelvane_resource::UntypedResource::new_pending(
        kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::External);
    EXPECT_TRUE(font_page_textures(loading).empty());
    EXPECT_TRUE(loading.is_loading());
}

TEST(FontFuzz, MutatedFontFilesNeverCrash) {
    const std::vector<common::testing::Bytes> seeds{mono_bold_bytes()};
    common::testing::fuzz_reader("font", seeds, 300, 0x5eed, [](const common::testing::Bytes& bytes) {
        auto font = Font::from_memory(bytes, 128);
        if (!font) return false;
        const std::u32string text = U"1:23.4567 GO";
        for (const auto& g : font->shape(std::span(text.data(), text.size()), 22)) {
            font->glyph(g.glyph_index, 22);
            font->glyph(g.glyph_index, 22, 1.0f);
        }
        return true;
    });
}

}  // namespace
