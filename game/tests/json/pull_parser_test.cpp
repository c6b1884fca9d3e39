#include "game/json/pull_parser.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/json/tree_cursor.hpp"
#include "game/tests/json/json_test_support.hpp"

namespace {

using game::json::Kind;
using game::json::PullParser;
using game::json::TreeCursor;
using game::json::test_support::without_position;

// Reads over one whole document; its error, or "" when it is well-formed.
std::string validate(std::string_view text) {
    PullParser p(text);
    p.skip();
    p.finish();
    return p.ok() ? "" : p.error().message;
}

TEST(PullParser, HandsOutADocumentPieceByPiece) {
    PullParser p(R"( {"caf\u00e9 \ud83c\udfc1": [0, -12, "a\"\\\/\b\f\n\r\t"],
                      "car": {"gear": null, "pit": false, "tag": "é"}, "laps": 3} )");
    ASSERT_TRUE(p.begin_object());
    EXPECT_EQ(p.next_key(), "caf\xC3\xA9 \xF0\x9F\x8F\x81");
    ASSERT_TRUE(p.begin_array());
    ASSERT_TRUE(p.next_element());
    EXPECT_EQ(p.unsigned_integer(9, "a digit"), 0u);
    ASSERT_TRUE(p.next_element());
    EXPECT_EQ(p.signed_integer(-20, 20, "a small number"), -12);
    ASSERT_TRUE(p.next_element());
    EXPECT_EQ(p.string(), "a\"\\/\b\f\n\r\t");
    EXPECT_FALSE(p.next_element());
    EXPECT_EQ(p.next_key(), "car");
    EXPECT_EQ(p.peek(), Kind::object);
    p.skip();
    EXPECT_EQ(p.next_key(), "laps");
    EXPECT_EQ(p.peek(), Kind::number);
    EXPECT_EQ(p.unsigned_integer(255, "a lap count"), 3u);
    EXPECT_EQ(p.next_key(), std::nullopt);
    p.finish();
    EXPECT_TRUE(p.ok()) << p.error().message;
}

TEST(PullParser, StopsInsideALargerTextRightAfterTheValueItRead) {
    const std::string text = R"({"style": {"a": [1, {"b": 2}]}, "next": true})";
    PullParser p(text);
    p.begin_object();
    ASSERT_EQ(p.next_key(), "style");
    p.skip();
    EXPECT_EQ(text.substr(p.offset(), 9), R"(, "next":)");
    ASSERT_EQ(p.next_key(), "next");
    EXPECT_TRUE(p.boolean());
}

TEST(PullParser, RefusesMalformedTextWithWhereItStopped) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"", "the text ends early at line 1 column 0"},
        {"  \n ", "the text ends early at line 2 column 1"},
        {"[1,]", "expected a value at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1", "the text ends early at line 1 column 2"},
        {R"({"a" 1})", "expected `:` after a key at line 1 column 6"},
        {R"({"a":1,})", "expected a key in double quotes at line 1 column 8"},
        {R"({"a":1 "b":2})", "expected `,` or `}` at line 1 column 8"},
        {R"({1:2})", "expected a key in double quotes at line 1 column 2"},
        {"{\n  \"a\": ?}", "expected a value at line 2 column 8"},
        {"[1]\n x", "trailing characters after the JSON value at line 2 column 2"},
        {"01", "trailing characters after the JSON value at line 1 column 2"},
        {"1.x", "invalid number at line 1 column 3"},
        {"1e", "the text ends early at line 1 column 2"},
        {"-a", "invalid number at line 1 column 2"},
        {"+1", "expected a value at line 1 column 1"},
        {".5", "expected a value at line 1 column 1"},
        {"trux", "expected a value at line 1 column 4"},
        {"nul", "the text ends early at line 1 column 3"},
        {"NaN", "expected a value at line 1 column 1"},
        {"\"abc", "the text ends early at line 1 column 4"},
        {"\"a\tb\"", "a control character stands unescaped in a string at line 1 column 3"},
        {R"("\x")", "invalid escape in a string at line 1 column 3"},
        {R"("\u12g4")", "invalid \\u escape in a string at line 1 column 6"},
        {R"("\ud800")", "a \\u escape names the first half of a surrogate pair alone at line 1 column 7"},
        {R"("\ud800\u0041")",
         "a \\u escape names the first half of a surrogate pair alone at line 1 column 13"},
        {R"("\udc00")", "a \\u escape names the second half of a surrogate pair alone at line 1 column 7"},
        {"\"\xFF\"", "a string is not valid UTF-8 at line 1 column 2"},
        {"\"\xC0\xAF\"", "a string is not valid UTF-8 at line 1 column 2"},      // overlong '/'
        {"\"\xED\xA0\x80\"", "a string is not valid UTF-8 at line 1 column 2"},  // a surrogate
        {"\"\xE2\x82\"", "a string is not valid UTF-8 at line 1 column 2"},      // cut short
        {"\xEF\xBB\xBF{}", "expected a value at line 1 column 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(validate(c.text), c.error) << c.text;

    // And what is well-formed reads, whatever it holds.
    for (const char* text :
         {"0", "-0", "1.5e-3", "1E+2", "\"\\u0000\"", "[]", "{}", " [ {} , [ ] ] ", "\"é\""})
        EXPECT_EQ(validate(text), "") << text;
}

TEST(PullParser, BoundsNesting) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_EQ(validate(nested(game::json::max_depth)), "");
    EXPECT_EQ(validate(nested(game::json::max_depth + 1)),
              "the JSON nests deeper than 128 levels at line 1 column 129");
    // Far deeper text is refused as quickly, with no recursion to speak of.
    EXPECT_EQ(validate(std::string(1'000'000, '[')),
              "the JSON nests deeper than 128 levels at line 1 column 129");
    std::string objects;
    for (int i = 0; i < 200; ++i) objects += R"({"a":)";
    EXPECT_EQ(validate(objects), "the JSON nests deeper than 128 levels at line 1 column 641");
}

// Reads one value as a caller asks for it; the value or the error.
struct ValueCase {
    std::string text;
    std::function<std::string(PullParser&)> read_text;
    std::function<std::string(TreeCursor&)> read_tree;
    std::string expected;
    // From a parsed tree, when it differs from `expected` without its position.
    std::optional<std::string> expected_from_tree;
};

template <class F>
ValueCase value_case(std::string text, F read, std::string expected,
                     std::optional<std::string> expected_from_tree = std::nullopt) {
    return {std::move(text), read, read, std::move(expected), std::move(expected_from_tree)};
}

template <class Source>
std::string outcome(Source& p, const std::function<std::string(Source&)>& read) {
    const std::string value = read(p);
    return p.ok() ? value : p.error().message;
}

TEST(PullParser, ReadsValuesOfTheKindAndRangeAsked) {
    const auto u8 = [](auto& p) {
        return std::to_string(p.unsigned_integer(255, "an integer from 0 to 255"));
    };
    const auto u64 = [](auto& p) {
        return std::to_string(p.unsigned_integer(std::numeric_limits<std::uint64_t>::max(), "a u64"));
    };
    const auto i16 = [](auto& p) { return std::to_string(p.signed_integer(-32768, 32767, "an i16")); };
    const auto i64 = [](auto& p) {
        return std::to_string(p.signed_integer(std::numeric_limits<std::int64_t>::min(),
                                               std::numeric_limits<std::int64_t>::max(), "an i64"));
    };
    const auto text = [](auto& p) { return p.string(); };
    const auto flag = [](auto& p) { return std::string(p.boolean() ? "yes" : "no"); };
    const auto nothing = [](auto& p) {
        p.null("nothing");
        return std::string("null");
    };
    const std::string long_text(60, 'x');
    const ValueCase cases[] = {
        value_case("255", u8, "255"),
        value_case("-0", u8, "0"),
        value_case("256", u8,
                   "invalid value: integer 256, expected an integer from 0 to 255 at line 1 column 3"),
        value_case("-1", u8,
                   "invalid value: integer -1, expected an integer from 0 to 255 at line 1 column 2"),
        value_case("10.0", u8,
                   "invalid type: number 10.0, expected an integer from 0 to 255 at line 1 column 4"),
        // nlohmann reads 10.0 and 1e1 alike, and integers past 64 bits as doubles.
        value_case("1e1", u8,
                   "invalid type: number 1e1, expected an integer from 0 to 255 at line 1 column 3",
                   "invalid type: number 10.0, expected an integer from 0 to 255"),
        value_case("\"5\"", u8,
                   "invalid type: string \"5\", expected an integer from 0 to 255 at line 1 column 3"),
        value_case("null", u8, "invalid type: null, expected an integer from 0 to 255 at line 1 column 4"),
        value_case("true", u8,
                   "invalid type: boolean true, expected an integer from 0 to 255 at line 1 column 4"),
        value_case("[1]", u8, "invalid type: array, expected an integer from 0 to 255 at line 1 column 0"),
        value_case("{}", u8, "invalid type: object, expected an integer from 0 to 255 at line 1 column 0"),
        value_case("18446744073709551615", u64, "18446744073709551615"),
        value_case("18446744073709551616", u64,
                   "invalid value: integer 18446744073709551616, expected a u64 at line 1 column 20",
                   "invalid type: number 1.8446744073709552e19, expected a u64"),
        value_case("-32768", i16, "-32768"),
        value_case("32767", i16, "32767"),
        value_case("-32769", i16, "invalid value: integer -32769, expected an i16 at line 1 column 6"),
        value_case("-9223372036854775808", i64, "-9223372036854775808"),
        value_case("9223372036854775808", i64,
                   "invalid value: integer 9223372036854775808, expected an i64 at line 1 column 19"),
        value_case("-9223372036854775809", i64,
                   "invalid value: integer -9223372036854775809, expected an i64 at line 1 column 20",
                   "invalid type: number -9.223372036854776e18, expected an i64"),
        value_case("\"lap\"", text, "lap"),
        value_case("7", text, "invalid type: integer 7, expected a string at line 1 column 1"),
        value_case('"' + long_text + '"', u8,
                   "invalid type: string \"" + long_text.substr(0, 40) +
                       "\"..., expected an integer from 0 to 255 at line 1 column 62"),
        value_case("false", flag, "no"),
        value_case("\"true\"", flag, "invalid type: string \"true\", expected a boolean at line 1 column 6"),
        value_case("null", nothing, "null"),
        value_case("0", nothing, "invalid type: integer 0, expected nothing at line 1 column 1"),
    };
    for (const ValueCase& c : cases) {
        PullParser p(c.text);
        const std::string from_text = outcome<PullParser>(p, c.read_text);
        EXPECT_EQ(from_text, c.expected) << c.text;
        // The same value read from a parsed tree gives the same result, without a position.
        const nlohmann::json tree = nlohmann::json::parse(c.text);
        TreeCursor cursor(tree);
        EXPECT_EQ(outcome<TreeCursor>(cursor, c.read_tree),
                  c.expected_from_tree.value_or(without_position(c.expected)))
            << c.text;
    }
}

TEST(TreeCursor, WalksObjectsAndArraysLikeTheParser) {
    const auto walk = [](auto& p) {
        std::vector<std::string> seen;
        p.begin_object();
        while (auto key = p.next_key()) {
            seen.push_back(*key);
            if (*key == "laps") {
                p.begin_array();
                while (p.next_element()) seen.push_back(std::to_string(p.unsigned_integer(99, "a lap")));
            } else {
                p.skip();
            }
        }
        if (!p.ok()) seen.push_back(p.error().message);
        return seen;
    };
    const std::string text = R"({"a": {"deep": [[[]]]}, "laps": [1, 2, 3], "z": null})";
    PullParser p(text);
    const nlohmann::json tree = nlohmann::json::parse(text);
    TreeCursor cursor(tree);
    const std::vector<std::string> expected = {"a", "laps", "1", "2", "3", "z"};
    EXPECT_EQ(walk(p), expected);
    EXPECT_EQ(walk(cursor), expected);

    // A parsed tree may nest deeper than a reader follows.
    nlohmann::json deep = nlohmann::json::array();
    for (std::size_t i = 0; i < game::json::max_depth; ++i) deep = nlohmann::json::array({deep});
    TreeCursor deep_cursor(deep);
    std::size_t opened = 0;
    while (deep_cursor.begin_array() && deep_cursor.next_element()) ++opened;
    EXPECT_EQ(opened, game::json::max_depth);
    EXPECT_EQ(deep_cursor.error().message, "the JSON nests deeper than 128 levels");
}

}  // namespace
