// Flags in labels: which character pairs become pictures, what the plain
// text keeps, the pictures' own texts, and the emoji of a country code.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/paint/flags/flags.hpp"

namespace client::paint::flags {
namespace {

TEST(Flags, SplitReplacesKnownFlagsAndDoubledThumbsByTwoSpaces) {
    struct Case {
        std::string_view label;
        std::string_view plain;
        std::vector<Pic> pictures;
    };
    const Case cases[] = {
        {"\U0001F1E9\U0001F1EA Max", "   Max", {{PicKind::Flag, false, false, 47, 0}}},
        {"Max \U0001F1E9\U0001F1EA", "Max   ", {{PicKind::Flag, false, false, 47, 4}}},
        // Positions count characters, not bytes: "é" is one.
        {"é\U0001F1FF\U0001F1FC", "é  ", {{PicKind::Flag, false, false, 142, 1}}},
        // Regional letters that spell no country of the list stay as they are.
        {"\U0001F1FD\U0001F1FD x", "\U0001F1FD\U0001F1FD x", {}},
        // A lone regional letter, and one thumbs character alone, stay too.
        {"\U0001F1E9 a \uE002", "\U0001F1E9 a \uE002", {}},
        {"\uE002\uE002", "  ", {{PicKind::Thumbs, true, true, 0, 0}}},
        {"\uE000\uE000\uE001\uE001\uE003\uE003",
         "      ",
         {{PicKind::Thumbs, false, true, 0, 0},
          {PicKind::Thumbs, false, false, 0, 2},
          {PicKind::Thumbs, true, false, 0, 4}}},
        // Two different thumbs are no pair; three flags' letters pair from the left.
        {"\uE000\uE002", "\uE000\uE002", {}},
        {"\U0001F1E9\U0001F1EA\U0001F1EA", "  \U0001F1EA", {{PicKind::Flag, false, false, 47, 0}}},
        {"", "", {}},
        {"plain text", "plain text", {}},
    };
    for (const Case& c : cases) {
        const Split s = split(c.label);
        EXPECT_EQ(s.plain, c.plain) << c.label;
        EXPECT_EQ(s.pictures, c.pictures) << c.label;
        // Every picture's text is the pair it replaced.
        for (const Pic& pic : s.pictures) {
            const Split again = split(pic.text());
            ASSERT_EQ(again.pictures.size(), 1u) << c.label;
            EXPECT_EQ(again.pictures[0].kind, pic.kind);
            EXPECT_EQ(again.pictures[0].country, pic.country);
            EXPECT_EQ(again.pictures[0].down, pic.down);
            EXPECT_EQ(again.pictures[0].lit, pic.lit);
        }
    }
}

TEST(Flags, EmojiOnlyForTwoCapitalsAndCountriesByExactCode) {
    struct Case {
        std::string_view code;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"DE", "\U0001F1E9\U0001F1EA"},
        {"AA", "\U0001F1E6\U0001F1E6"},  // any two capitals, listed or not
        {"ZZ", "\U0001F1FF\U0001F1FF"},
        {"de", std::nullopt},
        {"D", std::nullopt},
        {"DEU", std::nullopt},
        {"", std::nullopt},
        {"D1", std::nullopt},
        {"@[", std::nullopt},  // the neighbours of "A" and "Z"
    };
    for (const Case& c : cases) EXPECT_EQ(emoji(c.code), c.want) << c.code;

    EXPECT_EQ(country_of("DE"), 47u);
    EXPECT_EQ(country_of("AF"), 0u);
    EXPECT_EQ(country_of("ZW"), 142u);
    EXPECT_EQ(country_of("XX"), std::nullopt);
    EXPECT_EQ(country_of("de"), std::nullopt);
    EXPECT_EQ(thumbs_character(false, true), U'\uE000');
    EXPECT_EQ(thumbs_character(false, false), U'\uE001');
    EXPECT_EQ(thumbs_character(true, true), U'\uE002');
    EXPECT_EQ(thumbs_character(true, false), U'\uE003');
}

}  // namespace
}  // namespace client::paint::flags
