#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "kelvane-ui/font/access.hpp"
#include "kelvane-ui/tests/support/fonts.hpp"
#include "kelvane-ui/text/formatted_text.hpp"

namespace {

using namespace kelvane_ui;
using namespace kelvane_ui::testing;

FormattedText laid_out(FontResource font, float size, std::string_view text, std::vector<TextRun> runs = {},
                       float spacing = 0.0f) {
    FormattedText t;
    t.font = std::move(font);
    t.font_size = size;
    t.set_text(text);
    t.runs = std::move(runs);
    t.line_spacing = spacing;
    t.layout();
    return t;
}

TEST(FormattedText, LinesBreakAtLineFeedsAndEachCharacterHasItsGlyph) {
    struct Case {
        std::string text;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> lines;
        std::vector<std::uint32_t> widths_in_characters;
    };
    const Case cases[] = {
        {"A\n\nB", {{0, 1}, {2, 2}, {3, 4}}, {1, 0, 1}},
        {"1:23.4567", {{0, 9}}, {9}},
        {"", {{0, 0}}, {0}},
        {"ab\n", {{0, 2}, {3, 3}}, {2, 0}},
    };
    const auto font = mono_bold();
    const float advance = 22 * mono_advance_per_em;
    for (const auto& c : cases) {
        const auto t = laid_out(font, 22, c.text);
        ASSERT_EQ(t.lines.size(), c.lines.size()) << c.text;
        EXPECT_EQ(t.glyphs.size(), t.characters.size()) << c.text;
        float widest = 0;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(t.lines[i].begin, c.lines[i].first) << c.text << " line " << i;
            EXPECT_EQ(t.lines[i].end, c.lines[i].second) << c.text << " line " << i;
            EXPECT_FLOAT_EQ(t.lines[i].width, advance * c.widths_in_characters[i]) << c.text << " line " << i;
            widest = std::max(widest, t.lines[i].width);
        }
        EXPECT_FLOAT_EQ(t.size.x, widest) << c.text;
        // Glyph i belongs to character i: it sits on the line holding i, at
        // the pen position of the characters before it on that line.
        for (std::size_t l = 0; l < t.lines.size(); ++l) {
            for (auto i = t.lines[l].begin; i < t.lines[l].end; ++i) {
                EXPECT_EQ(t.glyphs[i].line, l);
                EXPECT_FLOAT_EQ(t.glyphs[i].bounds.position.x, advance * float(i - t.lines[l].begin));
                EXPECT_FLOAT_EQ(t.glyphs[i].bounds.position.y, t.lines[l].y_offset);
            }
        }
    }
}

TEST(FormattedText, WordWrappingBreaksAfterTheLastSpaceThatFits) {
    struct Case {
        std::string text;
        float width_in_characters;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> lines;
    };
    const Case cases[] = {
        {"aaa bbb ccc", 8, {{0, 8}, {8, 11}}},         // "aaa bbb " | "ccc"
        {"aaa bbb ccc", 7.5f, {{0, 4}, {4, 11}}},      // the second space no longer fits
        {"abcdefghij", 4, {{0, 4}, {4, 8}, {8, 10}}},  // a word longer than the width is cut
        {"ab cd\nef gh", 3, {{0, 3}, {3, 5}, {6, 9}, {9, 11}}},
        {"short", 100, {{0, 5}}},
    };
    const auto font = mono_bold();
    const float advance = 20 * mono_advance_per_em;
    for (const auto& c : cases) {
        FormattedText t;
        t.font = font;
        t.font_size = 20;
        t.set_text(c.text);
        t.wrap = TextWrap::Word;
        t.max_width = c.width_in_characters * advance + 0.01f;
        t.layout();
        ASSERT_EQ(t.lines.size(), c.lines.size()) << c.text;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(t.lines[i].begin, c.lines[i].first) << c.text << " line " << i;
            EXPECT_EQ(t.lines[i].end, c.lines[i].second) << c.text << " line " << i;
            EXPECT_LE(t.lines[i].width, t.max_width) << c.text << " line " << i;
            for (auto g = t.lines[i].begin; g < t.lines[i].end; ++g) EXPECT_EQ(t.glyphs[g].line, i) << c.text;
        }
    }
}

TEST(FormattedText, LineSpacingGoesBetweenLines) {
    const auto t = laid_out(mono_bold(), 22, "one\ntwo\nthree", {}, 0.3f * 22);
    ASSERT_EQ(t.lines.size(), 3u);
    const float h = t.lines[0].height;
    EXPECT_GT(h, 22.0f);
    EXPECT_FLOAT_EQ(t.lines[1].y_offset, h + 6.6f);
    EXPECT_FLOAT_EQ(t.lines[2].y_offset, 2 * (h + 6.6f));
    EXPECT_FLOAT_EQ(t.size.y, 3 * h + 2 * 6.6f);
}

TEST(FormattedText, RunsCountCharactersAndAreCutAtTheEndOfTheText) {
    const auto font = mono_bold();
    const Brush lime = solid(156, 242, 58);
    const Brush white = solid(255, 255, 255);
    // "é" is two bytes: a run over characters [1, 3) covers "éx", not "é".
    auto t = laid_out(font, 20, "aéxy", {TextRun{1, 3, {}, {}, lime, {}}, TextRun{3, 40, {}, 30.0f, {}, {}}});
    ASSERT_EQ(t.glyphs.size(), 4u);
    EXPECT_EQ(t.glyphs[0].brush, white);
    EXPECT_EQ(t.glyphs[1].brush, lime);
    EXPECT_EQ(t.glyphs[2].brush, lime);
    EXPECT_EQ(t.glyphs[3].brush, white);
    EXPECT_EQ(t.glyphs[3].height, 30.0f);  // the run past the end still reaches the last character
    EXPECT_FLOAT_EQ(t.glyphs[3].bounds.size.x, 30 * mono_advance_per_em);

    // A colour run over [4, 5) of "A\n \nB" colours the B only.
    t = laid_out(font, 20, "A\n \nB", {TextRun{4, 5, {}, {}, lime, {}}});
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(t.glyphs[i].brush, white);
    EXPECT_EQ(t.glyphs[4].brush, lime);
    EXPECT_EQ(t.glyphs[4].line, 2u);

    // A run wholly past the text, and an empty one, change nothing.
    t = laid_out(font, 20, "ab", {TextRun{5, 9, {}, 50.0f, lime, true}, TextRun{1, 1, {}, 50.0f, {}, {}}});
    for (const auto& g : t.glyphs) {
        EXPECT_EQ(g.brush, white);
        EXPECT_EQ(g.height, 20.0f);
    }
}

TEST(FormattedText, IllFormedBytesShowTheReplacementCharacter) {
    const auto t = laid_out(mono_bold(), 20,
                            "a\xC0\xAF"
                            "b\xE2\x82");
    EXPECT_EQ(t.characters, (std::vector<char32_t>{U'a', U'\uFFFD', U'\uFFFD', U'b', U'\uFFFD'}));
    EXPECT_EQ(t.text(), "a\uFFFD\uFFFDb\uFFFD");
    EXPECT_EQ(t.glyphs.size(), 5u);
}

TEST(FormattedText, ACharacterTheFaceLacksComesFromItsFallback) {
    const auto fallback = sans();
    const auto font = mono_bold(default_page_size, {fallback.untyped});
    // The first character the sans face has and the mono face lacks.
    char32_t lacking = 0;
    with_font(font.untyped, [&](Font& mono) {
        return with_font(fallback.untyped, [&](Font& s) {
            for (char32_t c = 0x100; c < 0x3000 && lacking == 0; ++c)
                if (!mono.has_glyph(c) && s.has_glyph(c)) lacking = c;
            return true;
        });
    });
    ASSERT_NE(lacking, 0u);
    std::string text = "x";
    common::append_utf8(text, lacking);
    text += "y";
    const auto t = laid_out(font, 20, text);
    ASSERT_EQ(t.faces.size(), 2u);
    EXPECT_EQ(t.faces[0], font);
    EXPECT_EQ(t.faces[1], fallback);
    EXPECT_EQ(t.glyphs[0].face, 0u);
    EXPECT_EQ(t.glyphs[1].face, 1u);
    EXPECT_EQ(t.glyphs[2].face, 0u);
    EXPECT_TRUE(t.glyphs[1].has_bitmap);
    // The fallback's glyph went into the fallback's own atlas.
    EXPECT_TRUE(with_font(fallback.untyped, [](Font& f) { return f.atlas(20) != nullptr; }).value_or(false));

    // Without a fallback the face's missing-glyph box stands in.
    const auto alone = laid_out(mono_bold(), 20, text);
    EXPECT_EQ(alone.faces.size(), 1u);
    EXPECT_EQ(alone.glyphs.size(), 3u);
}

TEST(FormattedText, AFontNotLoadedLaysOutEmptyCells) {
    const FontResource pending(kelvane_resource::UntypedResource::new_pending(
        kelvane_resource::Uuid::new_v4(), kelvane_resource::ResourceKind::External));
    const auto t = laid_out(pending, 20, "ab\nc");
    EXPECT_EQ(t.glyphs.size(), 4u);
    EXPECT_EQ(t.lines.size(), 2u);
    EXPECT_EQ(t.size, glm::vec2(0.0f));
    for (const auto& g : t.glyphs) EXPECT_FALSE(g.has_bitmap);
}

}  // namespace
