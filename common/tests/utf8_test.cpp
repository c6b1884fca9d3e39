#include "common/utf8.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Check, AcceptsTheEdgesOfTheValidRangesAndRefusesTheRest) {
    struct Case {
        const char* name;
        std::string_view bytes;
        bool valid;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"ascii", "plain text", true},
        {"smallest two-byte form", "\xC2\x80", true},
        {"smallest three-byte form", "\xE0\xA0\x80", true},
        {"just below the surrogates", "\xED\x9F\xBF", true},
        {"just above the surrogates", "\xEE\x80\x80", true},
        {"smallest four-byte form", "\xF0\x90\x80\x80", true},
        {"U+10FFFF", "\xF4\x8F\xBF\xBF", true},
        {"lone continuation byte", "\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three-byte form", "\xE0\x9F\xBF", false},
        {"surrogate half", "\xED\xA0\x80", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut sequence", "a\xE2\x82", false},
        {"byte 0xFF", "\xFF", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(common::is_utf8(c.bytes), c.valid);
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                                  c.bytes.size());
        EXPECT_EQ(common::is_utf8(bytes), c.valid);
    }
}

TEST(Utf8Lossy, ShowsEachMaximalIllFormedRunAsOneReplacementCharacter) {
    struct Case {
        const char* name;
        std::string_view bytes;
        std::string_view shown;
    };
    const Case cases[] = {
        {"valid text is unchanged", "d\xC3\xA4t\xE2\x82\xAC", "d\xC3\xA4t\xE2\x82\xAC"},
        {"a cut euro sign before a letter",
         "\xE2\x82"
         "A",
         "\xEF\xBF\xBD"
         "A"},
        {"each byte of an overlong form", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate half byte by byte", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a cut four-byte form at the end", "x\xF0\x9F\x98", "x\xEF\xBF\xBD"},
        {"a lone continuation byte between letters", "a\x80z", "a\xEF\xBF\xBDz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(common::lossy_utf8(c.bytes), c.shown);
    }
}

TEST(Utf8Lossy, DecodesScalarValuesOneCharacterAtATime) {
    std::string_view text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\xFF";
    std::u32string decoded;
    while (!text.empty()) {
        const common::DecodedChar c = common::decode_utf8_lossy(text);
        decoded.push_back(c.scalar);
        text.remove_prefix(c.length);
    }
    EXPECT_EQ(decoded, U"a\u00E4\u20AC\U0001F600\uFFFD");

    std::string encoded;
    for (char32_t c : decoded) common::append_utf8(encoded, c);
    EXPECT_EQ(encoded, "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

}  // namespace
