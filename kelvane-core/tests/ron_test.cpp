#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>
#include <vector>

#include "kelvane-core/ron/immutable_string.hpp"
#include "kelvane-core/ron/ron.hpp"

namespace kelvane_core::ron {
namespace {

// A record with a field of every kind the engine's files use.
struct Sample {
    std::string name;
    std::uint32_t count = 0;
    std::size_t mode = 0;
    std::size_t pair = 0;
    std::size_t single = 0;
    std::vector<std::string> tags;
    std::optional<std::int64_t> offset;
    float scale = 1.0f;
};

Result<Sample> read_sample(std::string_view text) {
    static constexpr FieldSpec fields[] = {{"name", false},  {"count", true},  {"mode", true},
                                           {"pair", true},   {"single", true}, {"tags", true},
                                           {"offset", true}, {"scale", true}};
    static constexpr std::string_view modes[] = {"Fast", "Slow", "Careful"};
    static constexpr std::string_view pairs[] = {"Left", "Right"};
    static constexpr std::string_view singles[] = {"Only"};
    Reader reader(text);
    Sample sample;
    if (auto r = reader.begin(); !r) return std::unexpected(r.error());
    auto read = reader.read_struct("Sample", fields, [&](std::size_t field) -> Result<void> {
        switch (field) {
            case 0:
                return then(reader.read_string(), [&](std::string s) { sample.name = std::move(s); });
            case 1:
                return then(reader.read_unsigned(UINT32_MAX),
                            [&](std::uint64_t n) { sample.count = static_cast<std::uint32_t>(n); });
            case 2:
                return then(reader.read_variant("Mode", modes), [&](std::size_t v) { sample.mode = v; });
            case 3:
                return then(reader.read_variant("Pair", pairs), [&](std::size_t v) { sample.pair = v; });
            case 4:
                return then(reader.read_variant("Single", singles),
                            [&](std::size_t v) { sample.single = v; });
            case 5:
                return reader.read_list([&]() -> Result<void> {
                    return then(reader.read_string(),
                                [&](std::string s) { sample.tags.push_back(std::move(s)); });
                });
            case 6: {
                std::int64_t offset = 0;
                auto some = reader.read_option([&]() -> Result<void> {
                    return then(reader.read_signed(), [&](std::int64_t n) { offset = n; });
                });
                if (!some) return std::unexpected(some.error());
                if (*some) sample.offset = offset;
                return {};
            }
            default:
                return then(reader.read_f32(), [&](float f) { sample.scale = f; });
        }
    });
    if (!read) return std::unexpected(read.error());
    if (auto r = reader.end(); !r) return std::unexpected(r.error());
    return sample;
}

TEST(RonReaderTest, ErrorsNameTheirSpanAndCause) {
    struct Case {
        std::string text;
        std::string error;
    };
    const std::string deep = std::string(129, '[') + std::string(129, ']');
    const Case cases[] = {
        {"Other(name: \"a\")", "1:1-1:6: Expected struct `Sample` but found `Other`"},
        {"(count: 1)", "1:10: Unexpected missing field named `name` in `Sample`"},
        {"(name: \"a\", name: \"b\")", "1:13-1:17: Unexpected duplicate field named `name` in `Sample`"},
        {"(name: \"a\" count: 1)", "1:12: Expected comma"},
        {"(name: \"éé\" count: 1)", "1:13: Expected comma"},
        {"(name \"a\")", "1:7: Expected colon"},
        {"(\"name\": \"a\")", "1:2: Expected identifier"},
        {"(\n    name: 5,\n)", "2:11: Expected string"},
        {"(name: \"a)", "1:8-1:11: Expected end of string"},
        {"(name: \"\\q\")", "1:9-1:11: Unknown escape character"},
        {"(name: \"a\", mode: Quick)",
         "1:19-1:24: Unexpected variant named `Quick` in enum `Mode`, expected one of `Fast`, `Slow`, or "
         "`Careful` "
         "instead"},
        {"(name: \"a\", pair: Up)",
         "1:19-1:21: Unexpected variant named `Up` in enum `Pair`, expected either `Left` or `Right` "
         "instead"},
        {"(name: \"a\", single: Two)",
         "1:21-1:24: Unexpected variant named `Two` in enum `Single`, expected `Only` instead"},
        {"(name: \"a\") x", "1:13: Non-whitespace trailing characters"},
        {"(name: \"a\", /x)", "1:13-1:15: Unexpected char 'x'"},
        {"(name: \"a\" /* open /* */", "1:12-1:25: Unclosed block comment"},
        {"(name: \"a\", count: -1)", "1:20-1:22: Integer is out of bounds"},
        {"(name: \"a\", count: 4294967296)", "1:20-1:30: Integer is out of bounds"},
        {"(name: \"a\", tags: \"x\")", "1:19: Expected opening `[`"},
        {"(name: \"a\", offset: 5)", "1:21: Expected option"},
        {"#![enable(nothing)] (name: \"a\")", "1:11-1:18: No RON extension named `nothing`"},
        {"#![enable(explicit_struct_names)] (name: \"a\")",
         "1:35: Expected the explicit struct name `Sample`, but none was found"},
        {"(name: \"a\",", "1:12: Unexpected end of RON"},
        {"(name: \"a\", junk: " + deep + ")",
         "1:146: Exceeded recursion limit: values may nest at most 128 levels deep"},
        {"", "1:1: Unexpected end of RON"},
    };
    for (const auto& c : cases) {
        auto read = read_sample(c.text);
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_EQ(read.error().to_string(), c.error) << c.text;
    }
}

TEST(RonReaderTest, AcceptsEveryFormTheNotationAllows) {
    const std::string deep = std::string(127, '[') + std::string(127, ']');
    struct Case {
        std::string text;
        std::string name;
        std::uint32_t count;
    };
    const Case cases[] = {
        {"(name: \"a\")", "a", 0},
        {"Sample(name:\"a\",count:2,)", "a", 2},
        {"Sample /* a name */ ( // the record\n name: \"a\" /* x /* nested */ y */, count: 0x1_0 )", "a", 16},
        {"(unknown: 5, other: [1, (x: 2), Some(\"s\")], more: Thing(a: 1, b: [r#\"q\"#]), map: {\"k\": "
         "1.5e3}, "
         "name: r##\"a \"# b\"##, count: 0b101)",
         "a \"# b", 5},
        {"(name: \"\\x41\\u{e9}\\t\\\\\", count: +7)", "Aé\t\\", 7},
        {"(name: \"a\", count: -0)", "a", 0},
        {"(junk: " + deep + ", name: \"deep\")", "deep", 0},
        {"#![enable(implicit_some)]\n(name: \"a\", offset: -4)", "a", 0},
    };
    for (const auto& c : cases) {
        auto read = read_sample(c.text);
        ASSERT_TRUE(read.has_value()) << c.text << ": " << read.error().to_string();
        EXPECT_EQ(read->name, c.name) << c.text;
        EXPECT_EQ(read->count, c.count) << c.text;
    }
    auto full =
        read_sample("(name: \"x\", mode: Careful, tags: [\"a\", \"b\",], offset: Some(-9), scale: 16)");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->mode, 2u);
    EXPECT_EQ(full->tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(full->offset, -9);
    EXPECT_EQ(full->scale, 16.0f);
    EXPECT_EQ(read_sample("#![enable(implicit_some)]\n(name: \"a\", offset: -4)")->offset, -4);
}

TEST(RonReaderTest, MutatedTextsNeverCrash) {
    const std::string text =
        "#![enable(implicit_some)] Sample(name: \"a\\u{e9}\", count: 0x10, mode: Slow, tags: [\"x\", "
        "r#\"y\"#], "
        "offset: Some(-3), /* c */ scale: 1.5e2, junk: {\"k\": (a: [1, 2.5, 'c'], b: T(1))})";
    ASSERT_TRUE(read_sample(text).has_value());
    const char replacements[] = {'(', ')', '[', ']', '{', '}', '"',    '\\', '/',
                                 '*', '#', ',', ':', 'r', '0', '\xff', '\0'};
    int read_whole = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        for (char c : replacements) {
            std::string mutated = text;
            mutated[at] = c;
            if (read_sample(mutated)) ++read_whole;
        }
        (void)read_sample(text.substr(0, at));
    }
    EXPECT_GT(read_whole, 0);
}

TEST(RonReaderTest, FloatsTakeASignBeforeEveryForm) {
    struct Case {
        std::string text;
        std::uint32_t bits;
    };
    const Case cases[] = {
        {"-inf", 0xFF80'0000u}, {"+inf", 0x7F80'0000u}, {"NaN", 0x7FC0'0000u},  {"-NaN", 0xFFC0'0000u},
        {"+NaN", 0x7FC0'0000u}, {"-0", 0x8000'0000u},   {"+1.5", 0x3FC0'0000u}, {"-2e0", 0xC000'0000u},
    };
    for (const auto& c : cases) {
        Reader reader(c.text);
        auto value = reader.read_f32();
        ASSERT_TRUE(value.has_value()) << c.text;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*value), c.bits) << c.text;
        Writer writer;
        writer.f32(*value);
        Reader again(writer.text());
        EXPECT_EQ(std::bit_cast<std::uint32_t>(*again.read_f32()), c.bits) << writer.text();
    }
    Writer writer;
    writer.f32(-std::numeric_limits<float>::quiet_NaN());
    writer.raw(" ");
    writer.f64(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(writer.text(), "-NaN NaN");
}

TEST(RonReaderTest, StringEscapesMustFormText) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"\"\\xFF\"", "1:1-1:7: String escapes do not form valid UTF-8"},
        {"\"a\\xC3\"", "1:1-1:8: String escapes do not form valid UTF-8"},
        {"\"\\u{D800}\"", "1:2-1:10: String escapes do not form valid UTF-8"},
        {"\"\\u{110000}\"", "1:2-1:12: String escapes do not form valid UTF-8"},
        {"\"\xFF\"", "1:1-1:4: Invalid UTF-8 in string"},
    };
    for (const auto& c : cases) {
        Reader reader(c.text);
        auto read = reader.read_string();
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_EQ(read.error().to_string(), c.error) << c.text;
    }
    Reader pair("\"\\xC3\\xA9\\u{10FFFF}\"");
    EXPECT_EQ(pair.read_string(), "\xC3\xA9\xF4\x8F\xBF\xBF");
}

TEST(RonReaderTest, TuplesAndVariantFieldsCountWhatTheyHold) {
    const auto read_pair = [](std::string_view text) -> Result<std::vector<float>> {
        Reader reader(text);
        std::vector<float> values;
        auto r = reader.read_tuple(2, "a pair", [&](std::size_t) {
            return then(reader.read_f32(), [&](float f) { values.push_back(f); });
        });
        if (!r) return std::unexpected(r.error());
        return values;
    };
    EXPECT_EQ(read_pair("( 1, -2.5, )"), (std::vector<float>{1.0f, -2.5f}));
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"()", "1:2: Expected a pair but found zero elements"},
        {"(1)", "1:3: Expected a pair but found one element"},
        {"(1, 2, 3.5, 4)", "1:8-1:11: Expected a pair but found 2 elements"},
        {"[1, 2]", "1:1: Expected opening `(`"},
        {"(1 2)", "1:4: Expected comma"},
    };
    for (const auto& c : cases) {
        auto read = read_pair(c.text);
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_EQ(read.error().to_string(), c.error) << c.text;
    }

    static constexpr FieldSpec fields[] = {{"kind", false}};
    const auto read_fields = [](std::string_view text) {
        Reader reader(text);
        return reader.read_variant_fields("Texture", fields,
                                          [&](std::size_t) { return reader.skip_value(); });
    };
    EXPECT_TRUE(read_fields(" /* c */ (kind: 1, other: [2])"));
    EXPECT_EQ(read_fields("(other: 1)").error().to_string(),
              "1:10: Unexpected missing field named `kind` in `Texture`");
    EXPECT_EQ(read_fields("Texture(kind: 1)").error().to_string(), "1:1: Expected opening `(`");
    EXPECT_EQ(read_fields("(kind: 1, kind: 1)").error().to_string(),
              "1:11-1:15: Unexpected duplicate field named `kind` in `Texture`");
}

TEST(RonWriterTest, WritesThePrettyLayout) {
    Writer writer;
    ASSERT_TRUE(writer.begin_struct());
    writer.field("name");
    ASSERT_TRUE(writer.string("wood"));
    writer.end_value();
    writer.field("tags");
    ASSERT_TRUE(writer.begin_list(false));
    writer.begin_item();
    ASSERT_TRUE(writer.string("a"));
    writer.end_value();
    writer.end_list();
    writer.end_value();
    writer.field("none");
    ASSERT_TRUE(writer.begin_list(true));
    writer.end_value();
    writer.field("map");
    ASSERT_TRUE(writer.begin_map(true));
    writer.end_value();
    writer.field("inner");
    ASSERT_TRUE(writer.begin_struct());
    writer.field("mode");
    writer.identifier("Slow");
    writer.end_value();
    writer.end_struct();
    writer.end_value();
    writer.end_struct();
    EXPECT_EQ(writer.text(),
              "(\n    name: \"wood\",\n    tags: [\n        \"a\",\n    ],\n    none: [],\n    map: {},\n"
              "    inner: (\n        mode: Slow,\n    ),\n)");
}

TEST(RonWriterTest, StringsAndNumbers) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    const Case cases[] = {
        {"data/wood.png", "\"data/wood.png\""},
        {"a\\b\"c'd", "\"a\\\\b\\\"c\\'d\""},
        {std::string("\t\r\n\0", 4), "\"\\t\\r\\n\\0\""},
        {"\x7f\x01", "\"\\u{7f}\\u{1}\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"e\xCC\x81", "\"e\\u{301}\""},  // a combining acute accent
        {"a\xC2\xA0"
         "b",
         "\"a\\u{a0}b\""},  // no-break space
        {"\xE2\x80\xA8", "\"\\u{2028}\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quoted_string(c.text), c.quoted) << c.text;
        Reader reader(c.quoted);
        EXPECT_EQ(reader.read_string(), c.text) << c.quoted;
    }
    EXPECT_EQ(quoted_string("bad \xff"), std::nullopt);

    struct Float {
        float value;
        std::string text;
    };
    const Float floats[] = {{16.0f, "16.0"}, {-1000.0f, "-1000.0"}, {0.0000001f, "0.0000001"},
                            {0.0f, "0.0"},   {0.1f, "0.1"},         {-1.5f, "-1.5"}};
    for (const auto& f : floats) {
        Writer writer;
        writer.f32(f.value);
        EXPECT_EQ(writer.text(), f.text);
        Reader reader(writer.text());
        EXPECT_EQ(reader.read_f32(), f.value) << f.text;
    }
}

TEST(RonReaderTest, InternedStringsReadAsStringsAndShareTheTable) {
    Reader reader("r#\"kelvane_sceneDepth\"#");
    auto read = read_immutable_string(reader);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->shares_state_with(sstorage::ImmutableString("kelvane_sceneDepth")));
    Writer writer;
    ASSERT_TRUE(write_immutable_string(writer, *read));
    EXPECT_EQ(writer.text(), "\"kelvane_sceneDepth\"");
    Reader number("5");
    ASSERT_FALSE(read_immutable_string(number).has_value());
}

}  // namespace
}  // namespace kelvane_core::ron
