#include "common/shown_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/line_limiter.hpp"

namespace {

using common::ShownText;

TEST(ShownText, TheCutKeepsTwoHundredCharactersAndMakesWhatMovesTheLineASpace) {
    struct Case {
        const char* name;
        std::string outside;
        std::size_t chars;
        std::string shown;
    };
    const std::string two_hundred(200, 'x');
    const Case cases[] = {
        {"short text as it stands", "Ada Lovelace", 200, "Ada Lovelace"},
        {"exactly the limit", two_hundred, 200, two_hundred},
        {"one past the limit", two_hundred + "y", 200, std::string(199, 'x') + "\u2026"},
        {"a smaller limit", "abcdef", 4, "abc\u2026"},
        {"no limit above the shown one", std::string(300, 'z'), 1000, std::string(199, 'z') + "\u2026"},
        {"line breaks, tab and escape", "a\r\nb\tc\x1b[31m", 200, "a  b c [31m"},
        {"DEL and the C1 set",
         "a\x7f"
         "b\xc2\x85"
         "c\xc2\x9b"
         "d",
         200, "a b c d"},
        {"line and paragraph separators", "a\u2028b\u2029c", 200, "a b c"},
        {"broken UTF-8 shows the replacement character",
         "a\xe2\x82"
         "b\xff",
         200, "a\ufffdb\ufffd"},
        {"wide characters count once", "Zo\u00eb \u00e9t\u00e9", 200, "Zo\u00eb \u00e9t\u00e9"},
        {"a cut in wide characters", "\u00e9\u00e9\u00e9\u00e9", 3, "\u00e9\u00e9\u2026"},
        {"nothing", "", 200, ""},
        {"a limit of nothing", "abc", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ShownText shown = ShownText::cut(c.outside, c.chars);
        EXPECT_EQ(shown.text(), c.shown);
        EXPECT_LE(shown.chars(), common::SHOWN_TEXT_CHARS);
        EXPECT_EQ(fmt::format("<{}>", shown), "<" + c.shown + ">") << "formats as its text";
    }
}

TEST(ShownText, AMebibyteOfHostileTextComesOutCutAndClean) {
    std::string hostile;
    while (hostile.size() < (1u << 20)) hostile += "name\r\n\x1b[2J\u2028\u2029\xc2\x9b\t";
    const ShownText shown = ShownText::cut(hostile);
    EXPECT_EQ(shown.chars(), common::SHOWN_TEXT_CHARS);
    EXPECT_TRUE(shown.text().ends_with("\u2026"));
    for (const char c : shown.text()) EXPECT_GE(static_cast<unsigned char>(c), 0x20u);
    EXPECT_EQ(shown.text().find("\u2028"), std::string::npos);
    EXPECT_EQ(shown.text().find("\u2029"), std::string::npos);
    EXPECT_EQ(shown.text().find("\xc2\x9b"), std::string::npos);
    EXPECT_TRUE(ShownText().empty()) << "the empty text needs no cut";
}

TEST(LogEscape, LineAndParagraphSeparatorsAreEscapedLikeControls) {
    EXPECT_EQ(common::log::outside_text("a\u2028b\u2029c\nd\x1b"), "a\\u{2028}b\\u{2029}c\\nd\\u{1b}");
    EXPECT_EQ(common::log::outside_text("\u2026\u2028", 1), "\u2026") << "other three-byte characters stay";
    EXPECT_EQ(common::log::outside_text(std::string(1u << 20, 'x'), 200).size(), 200u);
}

}  // namespace
