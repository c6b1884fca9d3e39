#include "client/menu/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace client::menu {
namespace text_test {

using Lines = std::vector<std::string>;

TEST(MenuText, WrapsGreedilyByCharacters) {
    const std::string seventy(70, 'w');
    const struct {
        std::string text;
        std::size_t width;
        Lines lines;
    } cases[] = {
        {"a\n\nb", 10, {"a", "b"}},
        {"  ", 10, {}},
        {"", 10, {}},
        {"one two three", 7, {"one two", "three"}},
        {"one  two   three", 8, {"one two", "three"}},
        // A word wider than the line is broken at the line's width: it fills
        // the line it meets, and its last piece goes on with the words after it.
        {"short " + seventy + " end", 64, {"short " + seventy.substr(0, 58), seventy.substr(0, 12) + " end"}},
        {"ab wwwwwww", 5, {"ab ww", "wwwww"}},
        {"abc wwwwwwwww", 4, {"abc", "wwww", "wwww", "w"}},
        {std::string(130, 'x'), 64, {std::string(64, 'x'), std::string(64, 'x'), "xx"}},
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9 ok",
         3,
         {"\u00e9\u00e9\u00e9", "\u00e9\u00e9\u00e9", "\u00e9", "ok"}},
        // Characters, not bytes: "éé éé" is five characters wide.
        {"\u00e9\u00e9 \u00e9\u00e9 x", 5, {"\u00e9\u00e9 \u00e9\u00e9", "x"}},
        {"tail\n", 10, {"tail"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrap(c.text, c.width), c.lines) << '"' << c.text << "\" at " << c.width;
}

TEST(MenuText, TruncatesWithAnEllipsisCountingCharacters) {
    const std::string twenty = "abcdefghijklmnopqrst";
    EXPECT_EQ(truncate(twenty, 20), twenty);
    EXPECT_EQ(truncate(twenty + "u", 20), "abcdefghijklmnopqrs\u2026");
    // A 20-character name of two-byte letters fits in 20.
    std::string wide;
    for (int i = 0; i < 20; ++i) wide += "\u00f8";
    EXPECT_EQ(truncate(wide, 20), wide);
    EXPECT_EQ(char_count(truncate(wide + "\u00f8", 20)), 20u);
    EXPECT_TRUE(truncate(wide + "\u00f8", 20).ends_with("\u00f8\u2026"));
}

TEST(MenuText, PadsByCharactersAndNeverCuts) {
    EXPECT_EQ(pad_right("Zo\u00eb", 5), "Zo\u00eb  ");
    EXPECT_EQ(pad_left("7", 3), "  7");
    EXPECT_EQ(pad_right("too long", 3), "too long");
    EXPECT_EQ(pad_left("too long", 3), "too long");
}

TEST(MenuText, NetworkNamesStayOneCell) {
    const struct {
        std::string name;
        std::string clean;
    } cases[] = {
        {"A\nB", "A B"},
        {"tab\there", "tab here"},
        {std::string("nul") + '\0' + "x", "nul x"},
        {"del\x7f", "del "},
        {"c1\u0085x", "c1 x"},
        {"\ue000\ue000thumbs", "thumbs"},
        {"pua\U000F0001end", "puaend"},
        {"Zo\u00eb \U0001F1EB\U0001F1F7", "Zo\u00eb \U0001F1EB\U0001F1F7"},
        {"bad\xff", "bad "},
    };
    for (const auto& c : cases) EXPECT_EQ(clean_name(c.name), c.clean);
}

TEST(MenuText, PopCharRemovesAWholeCharacter) {
    std::string s = "ab\u00e9";
    pop_char(s);
    EXPECT_EQ(s, "ab");
    s = "\U0001F600";
    pop_char(s);
    EXPECT_EQ(s, "");
    pop_char(s);
    EXPECT_EQ(s, "");
}

}  // namespace text_test
}  // namespace client::menu
