#include "common/own_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using common::OwnText;
using common::ShownText;

TEST(OwnText, IsMadeOfLiteralsShownTextsAndFormatsOfThemAndNumbers) {
    const OwnText literal = "Record ghost";
    EXPECT_EQ(literal, "Record ghost");
    const OwnText shown = ShownText::cut("Zed\x1b[2J\r\nU\u2028X");
    EXPECT_EQ(shown, "Zed [2J  U X");
    const OwnText line = OwnText::format("{}   {}   {:>3} {:.1f}", literal, ShownText::cut("Bo\nb"), 7, 2.25);
    EXPECT_EQ(line, "Record ghost   Bo b     7 2.2");
    OwnText joined = literal;
    joined += " ";
    joined += shown;
    EXPECT_EQ(joined, "Record ghost Zed [2J  U X");
    EXPECT_EQ(literal, "Record ghost") << "joining to a copy leaves the literal as it was";
    EXPECT_EQ(OwnText("a") + OwnText::spaces(3) + "b", "a   b");
    const std::vector<OwnText> parts{"one", shown, "three"};
    EXPECT_EQ(OwnText::join(parts, " | "), "one | Zed [2J  U X | three");
    EXPECT_EQ(OwnText().chars(), 0U);
    EXPECT_EQ(OwnText("Zo\u00eb").chars(), 3U);
}

TEST(OwnText, APieceNeverSplitsACharacter) {
    const OwnText text = "a\u00e9b\u2026c";  // bytes: a 0, é 1-2, b 3, … 4-6, c 7
    struct Case {
        std::size_t at;
        std::size_t count;
        const char* piece;
    };
    const Case cases[] = {
        {0, 1, "a"},       {0, 2, "a"},       {0, 3, "a\u00e9"}, {2, 2, "\u00e9b"}, {3, 2, "b"},
        {3, 100, "b\u2026c"}, {100, 5, ""},    {0, std::string::npos, "a\u00e9b\u2026c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text.piece(c.at, c.count), c.piece) << "at " << c.at << " count " << c.count;
}

TEST(OwnText, RowsBreakLongLinesAtSpacesAndKeepLinesThatFit) {
    const OwnText text = OwnText("short\n") + ShownText::cut(std::string(30, 'x')) + "\none two three four";
    const std::vector<OwnText> rows = common::own_rows(text, 10);
    const std::vector<std::string> expected{"short", "xxxxxxxxxx", "xxxxxxxxxx", "xxxxxxxxxx", "one two",
                                            "three four"};
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << "row " << i;
}

}  // namespace
