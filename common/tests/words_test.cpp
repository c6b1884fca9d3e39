#include "common/words.hpp"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(Words, AsciiLowerTouchesOnlyAToZ) {
    EXPECT_EQ(common::ascii_lower("Big_Finish_Arch.002"), "big_finish_arch.002");
    EXPECT_EQ(common::ascii_lower("ÉTÉ @[`{"), "ÉtÉ @[`{");
    EXPECT_EQ(common::ascii_lower(std::string_view("A\0Z", 3)), std::string_view("a\0z", 3));
}

TEST(Words, TrimCutsWholeWhiteSpaceCharactersOnly) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    const Case cases[] = {
        {" \t1.5\r\n", "1.5"},
        {"\u3000\u00a0name\u2028\u0085", "name"},
        {"\u200b x", "\u200b x"},            // a zero-width space is no white space
        {"x\u3000\x80", "x\u3000\x80"},      // a stray byte after a space stays, and so does the space
        {"\xe3\x80 x", "\xe3\x80 x"},        // a broken sequence is no space
        {"\xe0\x80\xa0x", "\xe0\x80\xa0x"},  // nor is an overlong form of one
        {"\xc2\x20x", "\xc2\x20x"},          // nor a lead byte without its continuation
        {"   ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(common::trim_white_space(c.in), c.out);
    }
}

TEST(Words, QuotedListQuotesEachWord) {
    const std::array<std::string_view, 3> words{"race", "say \"hi\"", "x"};
    EXPECT_EQ(common::quoted_list(words), R"(["race", "say \"hi\"", "x"])");
    EXPECT_EQ(common::quoted_list({}), "[]");
}

}  // namespace
