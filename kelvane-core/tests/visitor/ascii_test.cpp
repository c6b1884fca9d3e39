#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/atomic_file.hpp"
#include "kelvane-core/tests/visitor/every_kind.hpp"
#include "kelvane-core/tests/visitor/helpers.hpp"
#include "kelvane-core/visitor/ascii.hpp"
#include "kelvane-core/visitor/pod.hpp"

namespace kelvane_core::visitor::tests {

namespace {

Bytes text_bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string text_of(const Visitor& visitor) {
    auto text = visitor.save_ascii_to_string();
    EXPECT_TRUE(text.has_value()) << text.error();
    return text ? *text : std::string{};
}

std::expected<Visitor, VisitError> load_text(std::string_view text) {
    return Visitor::load_from_memory(text_bytes(text));
}

// A tree whose root holds the one field "V".
Visitor one_field(FieldKind kind) {
    Visitor visitor;
    EXPECT_TRUE(visitor.add_field("V", std::move(kind)).has_value());
    return visitor;
}

// The text of the field "V" between "<" and ">".
std::string written(FieldKind kind) {
    const std::string text = text_of(one_field(std::move(kind)));
    const std::string_view head = "QMVT:0;\n__ROOT__[V<";
    const std::string_view tail = ">]{}\n";
    EXPECT_TRUE(text.starts_with(head) && text.ends_with(tail)) << text;
    if (text.size() < head.size() + tail.size()) return text;
    return text.substr(head.size(), text.size() - head.size() - tail.size());
}

// The document of a root with one field "V" of the given marker and value
// text, loaded: the field's value, or the error's display text.
std::expected<FieldKind, std::string> read_back(std::string_view marker_and_value) {
    auto loaded = load_text(fmt::format("QMVT:0;\n__ROOT__[V<{}>]{{}}\n", marker_and_value));
    if (!loaded) return std::unexpected(loaded.error().to_string());
    const auto& fields = loaded->current_node().fields;
    if (fields.size() != 1) return std::unexpected("not one field");
    return fields[0].kind;
}

// The display text of the error that reading "V" gives ("read" if none).
std::string refusal(std::string_view marker_and_value) {
    auto kind = read_back(marker_and_value);
    return kind ? "read " + debug_text(*kind) : kind.error();
}

std::string error_of(std::string_view text) {
    auto loaded = load_text(text);
    EXPECT_FALSE(loaded.has_value()) << text;
    return loaded ? std::string{} : loaded.error().to_string();
}

}  // namespace

TEST(TextForm, WorkedExampleSavesToItsTextAndLoadsBack) {
    Visitor visitor;
    {
        auto player = visitor.enter_region("Player");
        ASSERT_TRUE(player.has_value());
        std::string name = "Ann \"A\"\nB";
        float health = 100;
        std::uint32_t lives = 3;
        glm::vec3 spawn{1, 2.5f, -3};
        std::vector<std::uint8_t> avatar{0, 1, 2, 3};
        ASSERT_TRUE(visit(name, "Name", visitor).has_value());
        ASSERT_TRUE(visit(health, "Health", visitor).has_value());
        ASSERT_TRUE(visit(lives, "Lives", visitor).has_value());
        ASSERT_TRUE(visit(spawn, "Spawn", visitor).has_value());
        BinaryBlob<std::uint8_t> blob(avatar);
        ASSERT_TRUE(visit(blob, "Avatar", visitor).has_value());
        auto stats = visitor.enter_region("Stats");
        ASSERT_TRUE(stats.has_value());
        std::uint8_t flags = 5;
        double scale = 0.25;
        ASSERT_TRUE(visit(flags, "Flags", visitor).has_value());
        ASSERT_TRUE(visit(scale, "Scale", visitor).has_value());
    }
    {
        auto camera = visitor.enter_region("Camera");
        ASSERT_TRUE(camera.has_value());
        glm::quat rotation = make_quaternion(0, 0, 0, 1);
        UnitComplex heading{1, 0};
        glm::mat2 basis(1, 3, 2, 4);  // columns: rows (1, 2) and (3, 4)
        ASSERT_TRUE(visit(rotation, "Rotation", visitor).has_value());
        ASSERT_TRUE(visit(heading, "Heading", visitor).has_value());
        ASSERT_TRUE(visit(basis, "Basis", visitor).has_value());
    }
    const std::string expected =
        "QMVT:0;\n"
        "__ROOT__[]\n"
        "{\n"
        "\tPlayer[Name<str:\"Ann \\\"A\\\"\\nB\">Health<f32:100>Lives<u32:3>Spawn<vec3f32:1; 2.5; -3>"
        "Avatar<data:AAECAw==>]\n"
        "\t{\n"
        "\t\tStats[Flags<u8:5>Scale<f64:0.25>]{}\n"
        "\t}\n"
        "\tCamera[Rotation<quat:0; 0; 0; 1>Heading<complex:1; 0>Basis<mat2:1; 3; 2; 4>]{}\n"
        "}\n";
    EXPECT_EQ(text_of(visitor), expected);

    auto loaded = load_text(expected);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(text_of(*loaded), expected);
    auto player = loaded->enter_region("Player");
    ASSERT_TRUE(player.has_value());
    std::string name;
    glm::vec3 spawn{};
    ASSERT_TRUE(visit(name, "Name", *loaded).has_value());
    ASSERT_TRUE(visit(spawn, "Spawn", *loaded).has_value());
    EXPECT_EQ(name, "Ann \"A\"\nB");
    EXPECT_EQ(spawn, glm::vec3(1, 2.5f, -3));
}

TEST(TextForm, WriterValueTexts) {
    const struct {
        FieldKind kind;
        std::string text;
    } cases[] = {
        {1.0f, "f32:1"},
        {0.1f, "f32:0.1"},
        {2.5f, "f32:2.5"},
        {1e-7f, "f32:0.0000001"},
        {-0.0f, "f32:-0"},
        {std::numeric_limits<float>::max(), "f32:340282350000000000000000000000000000000"},
        {std::numeric_limits<float>::quiet_NaN(), "f32:NaN"},
        {std::numeric_limits<float>::infinity(), "f32:inf"},
        {-std::numeric_limits<float>::infinity(), "f32:-inf"},
        {0.1, "f64:0.1"},
        {std::numeric_limits<std::int64_t>::min(), "i64:-9223372036854775808"},
        {std::numeric_limits<std::uint64_t>::max(), "u64:18446744073709551615"},
        {std::int8_t{-128}, "i8:-128"},
        {std::uint8_t{255}, "u8:255"},
        {true, "bool:true"},
        {false, "bool:false"},
        {std::string(), "str:\"\""},
        {std::string("a\tb\rc>d\\te\\\"f"), "str:\"a\tb\rc>d\\te\\\\\"f\""},
        {std::vector<std::uint8_t>{}, "data:"},
        {std::vector<std::uint8_t>{0, 1, 2, 3}, "data:AAECAw=="},
        {PodArray{8, 4, {0, 0, 0x80, 0x3F}}, "podarray:8; 4; AACAPw=="},
        {make_quaternion(0, 0, 0, 1), "quat:0; 0; 0; 1"},
        {UnitComplex{0.6f, 0.8f}, "complex:0.6; 0.8"},
        {glm::mat2(1, 3, 2, 4), "mat2:1; 3; 2; 4"},
        {glm::mat3(1.0f), "mat3:1; 0; 0; 0; 1; 0; 0; 0; 1"},
        {glm::vec<4, std::int16_t>(1, -2, 3, -4), "vec4i16:1; -2; 3; -4"},
        {glm::vec<2, double>(0.5, -1e300), fmt::format("vec2f64:0.5; -1{}", std::string(300, '0'))},
        {*uuid::Uuid::parse("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"),
         "uuid:6ba7b810-9dad-11d1-80b4-00c04fd430c8"},
    };
    for (const auto& c : cases) EXPECT_EQ(written(c.kind), c.text) << debug_text(c.kind);
}

TEST(TextForm, NodesAreIndentedOneTabPerLevel) {
    Visitor visitor;
    visitor.set_version(12);
    {
        auto a = visitor.enter_region("A");
        auto b = visitor.enter_region("B");
        auto c = visitor.enter_region("C");
        auto d = visitor.enter_region("D");
        ASSERT_TRUE(visitor.add_field("N", FieldKind(std::uint16_t{7})).has_value());
        auto e = visitor.enter_region("E");
    }
    { auto x = visitor.enter_region("X"); }
    EXPECT_EQ(text_of(visitor),
              "QMVT:12;\n__ROOT__[]\n{\n"
              "\tA[]\n\t{\n"
              "\t\tB[]\n\t\t{\n"
              "\t\t\tC[]\n\t\t\t{\n"
              "\t\t\t\tD[N<u16:7>]\n\t\t\t\t{\n\t\t\t\t\tE[]{}\n\t\t\t\t}\n"
              "\t\t\t}\n"
              "\t\t}\n"
              "\t}\n"
              "\tX[]{}\n"
              "}\n");
}

TEST(TextForm, RandomFloatBitPatternsRoundTripBitForBit) {
    // 1,000 nodes of 50 floats and 50 doubles: 100,000 values in all.
    std::mt19937_64 random(20261217);
    Visitor visitor;
    std::vector<float> floats;
    std::vector<double> doubles;
    for (int n = 0; n < 1000; ++n) {
        auto region = visitor.enter_region(fmt::format("N{}", n));
        ASSERT_TRUE(region.has_value());
        for (int i = 0; i < 50; ++i) {
            floats.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
            doubles.push_back(std::bit_cast<double>(random()));
            ASSERT_TRUE(visitor.add_field(fmt::format("F{}", i), floats.back()).has_value());
            ASSERT_TRUE(visitor.add_field(fmt::format("D{}", i), doubles.back()).has_value());
        }
    }
    auto loaded = load_text(text_of(visitor));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    std::size_t mismatches = 0;
    for (int n = 0; n < 1000; ++n) {
        const auto& node =
            loaded->node(loaded->node(loaded->root_handle()).children[static_cast<std::size_t>(n)]);
        for (int i = 0; i < 50; ++i) {
            const float f = std::get<float>(node.fields[static_cast<std::size_t>(2 * i)].kind);
            const double d = std::get<double>(node.fields[static_cast<std::size_t>(2 * i + 1)].kind);
            const float f0 = floats[static_cast<std::size_t>(n * 50 + i)];
            const double d0 = doubles[static_cast<std::size_t>(n * 50 + i)];
            const bool f_same = std::isnan(f0)
                                    ? std::isnan(f)
                                    : std::bit_cast<std::uint32_t>(f) == std::bit_cast<std::uint32_t>(f0);
            const bool d_same = std::isnan(d0)
                                    ? std::isnan(d)
                                    : std::bit_cast<std::uint64_t>(d) == std::bit_cast<std::uint64_t>(d0);
            if (!f_same || !d_same) ++mismatches;
        }
    }
    EXPECT_EQ(mismatches, 0u);
}

TEST(TextForm, EveryKindRoundTripsAlsoThroughTheBinaryForm) {
    const std::string text = text_of(fixture());
    auto loaded = load_text(text);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(text_of(*loaded), text);
    EXPECT_EQ(loaded->current_node().fields, fixture().current_node().fields);

    // The binary form reverses the children once; twice restores them.
    Visitor detour = std::move(*loaded);
    for (int round = 0; round < 2; ++round) {
        auto again = Visitor::load_from_memory(saved(detour));
        ASSERT_TRUE(again.has_value()) << again.error();
        detour = std::move(*again);
    }
    EXPECT_EQ(text_of(detour), text);
}

TEST(TextForm, StringsWithEscapeLikeBytesReadBack) {
    for (const std::string value :
         {"tab\there", "cr\rlf\r\n", "a>b", "\\t", "\\\"quoted\\\"", "\\\n", "\"", "é\n"}) {
        auto loaded = load_text(text_of(one_field(value)));
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        EXPECT_EQ(loaded->current_node().fields.at(0).kind, FieldKind(value)) << common::debug_quoted(value);
    }
}

TEST(TextForm, WriterRefusesWhatWouldNotReadBack) {
    const auto string_error = [](std::string_view field) {
        return fmt::format(
            "user defined error: The string in field \"{}\" cannot be written in the text form: it ends in a "
            "backslash or has a backslash before \"n\".",
            field);
    };
    for (const std::string value : {"C:\\new", "end\\"}) {
        Visitor visitor;
        ASSERT_TRUE(visitor.add_field("Path", value).has_value());
        EXPECT_EQ(visitor.save_ascii_to_string().error().to_string(), string_error("Path"));
    }
    using Names = std::pair<std::string_view, std::string_view>;
    for (const auto& [name, shown] :
         {Names{"a[b", "\"a[b\""}, Names{"a b", "\"a b\""}, Names{"}x", "\"}x\""}}) {
        Visitor visitor;
        { auto region = visitor.enter_region(name); }
        EXPECT_EQ(visitor.save_ascii_to_string().error().to_string(),
                  fmt::format("user defined error: Node name {} cannot be written in the text form.", shown));
    }
    for (const auto& [name, shown] :
         {Names{"a<b", "\"a<b\""}, Names{"a\tb", "\"a\\tb\""}, Names{"]x", "\"]x\""}}) {
        Visitor visitor;
        ASSERT_TRUE(visitor.add_field(name, std::uint8_t{1}).has_value());
        EXPECT_EQ(
            visitor.save_ascii_to_string().error().to_string(),
            fmt::format("user defined error: Field name {} cannot be written in the text form.", shown));
    }
    // Names that the reader does end elsewhere but that are not special here.
    Visitor fine;
    ASSERT_TRUE(fine.add_field("a[b]>:", std::uint8_t{1}).has_value());
    { auto region = fine.enter_region("x<y>]{"); }
    auto fine_loaded = load_text(text_of(fine));
    ASSERT_TRUE(fine_loaded.has_value()) << fine_loaded.error();
    EXPECT_EQ(text_of(*fine_loaded), text_of(fine));

    Visitor bad_field;
    ASSERT_TRUE(bad_field.add_field("\xFF", std::uint8_t{1}).has_value());
    EXPECT_EQ(bad_field.save_ascii_to_string().error().to_string(), "invalid name");
    Visitor bad_node;
    { auto region = bad_node.enter_region("\xC3"); }
    EXPECT_EQ(bad_node.save_ascii_to_string().error().to_string(), "invalid name");
    EXPECT_EQ(one_field(std::string("\xC3(")).save_ascii_to_string().error().to_string(), "invalid name");
}

TEST(TextForm, ReaderTakesWhitespaceWhereverItMayStand) {
    const std::string_view documents[] = {
        "QMVT:5;\n__ROOT__[A<u32:7>B<str:\"x\">]\n{\n\tC[]{}\n}\n",
        "QMVT:5;\r\n \t\f\r__ROOT__ \t\f\r\n[ \t\r\n\fA \t\f\r\n< \t\f\r\nu32 \t\f\r\n: \t\f\r\n7 \t\f\r\n> "
        "\r\nB\r\n<\r\nstr\r\n:\r\n\"x\"\r\n>\r\n]\r\n \t{\r\n\t\tC\r\n[\r\n]\r\n{\r\n}\r\n}",
    };
    for (const std::string_view document : documents) {
        auto loaded = load_text(document);
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        EXPECT_EQ(text_of(*loaded), documents[0]);
    }
    // A vertical tab is no whitespace: it is part of the token.
    EXPECT_EQ(refusal("u32:\v7"), "unable to parse integer: invalid digit in \"\\u{b}7\" on line 2");
    // A childless node ends in "]{}" or "]", "{" and "}" on lines of their own.
    for (const std::string_view document : {"QMVT:0;\n__ROOT__[]{}\n", "QMVT:0;\n__ROOT__[]\n{\n}\n"}) {
        auto loaded = load_text(document);
        ASSERT_TRUE(loaded.has_value()) << loaded.error();
        EXPECT_TRUE(loaded->current_node().children.empty());
    }
    // Empty names and strings.
    auto empty = load_text("QMVT:0;\n[<str:\"\">]\n{\n[]{}\n}\n");
    ASSERT_TRUE(empty.has_value()) << empty.error();
    EXPECT_EQ(empty->current_node().name, "");
    EXPECT_EQ(empty->current_node().fields.at(0), Field("", std::string()));
    EXPECT_EQ(empty->node(empty->current_node().children.at(0)).name, "");
}

TEST(TextForm, ReaderValueTable) {
    const auto value = [](std::string_view text) {
        auto kind = read_back(text);
        EXPECT_TRUE(kind.has_value()) << text << ": " << kind.error();
        return kind.value_or(FieldKind{});
    };
    for (const std::string_view marker : {"u8", "i8", "u16", "i16", "u32", "i32", "u64", "i64"}) {
        const FieldKind kind = value(fmt::format("{}:+7", marker));
        EXPECT_EQ(text_markers[kind.index()], marker);
        EXPECT_EQ(debug_text(kind).ends_with("(7)"), true) << debug_text(kind);
    }
    EXPECT_EQ(value("u8:007"), FieldKind(std::uint8_t{7}));
    EXPECT_EQ(value("i64:-9223372036854775808"), FieldKind(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(value("f32:1e3"), FieldKind(1000.0f));
    EXPECT_EQ(value("f32:1E3"), FieldKind(1000.0f));
    EXPECT_EQ(value("f32:.5"), FieldKind(0.5f));
    EXPECT_EQ(value("f32:5."), FieldKind(5.0f));
    EXPECT_EQ(value("f32:+2.5e-1"), FieldKind(0.25f));
    EXPECT_EQ(value("f32:INF"), FieldKind(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(value("f64:-infinity"), FieldKind(-std::numeric_limits<double>::infinity()));
    EXPECT_TRUE(std::isnan(std::get<float>(value("f32:NaN"))));
    EXPECT_TRUE(std::isnan(std::get<double>(value("f64:nan"))));
    // Beyond the range is an infinity, below it zero; a 32-bit value is
    // rounded once, from the digits.
    EXPECT_EQ(value("f32:1e39"), FieldKind(std::numeric_limits<float>::infinity()));
    EXPECT_EQ(value("f32:-0.0000000000000000000000000000000000000000000000001"), FieldKind(-0.0f));
    EXPECT_EQ(value("f64:1e99999999999999999999"), FieldKind(std::numeric_limits<double>::infinity()));
    EXPECT_EQ(value("f64:0.00001e-99999999999999999999"), FieldKind(0.0));
    EXPECT_EQ(value("f32:0.1"), FieldKind(0.1f));

    EXPECT_EQ(value("quat:0; 0; 0; 2"), FieldKind(make_quaternion(0, 0, 0, 1)));
    EXPECT_EQ(value("quat:0;0;0;0"), FieldKind(make_quaternion(0, 0, 0, 1)));
    EXPECT_EQ(value("complex:3; 4"), FieldKind(UnitComplex{0.6f, 0.8f}));
    EXPECT_EQ(value("mat2:1; 3; 2; 4"), FieldKind(glm::mat2(1, 3, 2, 4)));
    EXPECT_EQ(value("vec3u8:1; 2; 255"), FieldKind(glm::vec<3, std::uint8_t>(1, 2, 255)));
    EXPECT_EQ(value("podarray:8; 4; AACAPw=="), FieldKind(PodArray{8, 4, {0, 0, 0x80, 0x3F}}));
    EXPECT_EQ(value("data:"), FieldKind(std::vector<std::uint8_t>{}));
    EXPECT_EQ(value("str:\"a\\tb\""), FieldKind(std::string("a\\tb")));
    EXPECT_EQ(value("str:\"a\\nb\""), FieldKind(std::string("a\nb")));
    EXPECT_EQ(value("str:\"\\\\\"\""), FieldKind(std::string("\\\"")));
    EXPECT_EQ(value("bool: true "), FieldKind(true));

    const struct {
        std::string_view text;
        std::string_view error;
    } refusals[] = {
        {"u8:-1", "unable to parse integer: invalid digit in \"-1\" on line 2"},
        {"u8:256", "unable to parse integer: \"256\" is too large for u8 on line 2"},
        {"u8:", "unable to parse integer: empty text on line 2"},
        {"i8:-129", "unable to parse integer: \"-129\" is too small for i8 on line 2"},
        {"i32:+-1", "unable to parse integer: invalid digit in \"+-1\" on line 2"},
        {"i32:-", "unable to parse integer: invalid digit in \"-\" on line 2"},
        {"u32:0x10", "unable to parse integer: invalid digit in \"0x10\" on line 2"},
        {"u64:1_000", "unable to parse integer: invalid digit in \"1_000\" on line 2"},
        {"f32:0x1p3", "unable to parse float: invalid float literal \"0x1p3\" on line 2"},
        {"f32:", "unable to parse float: empty text on line 2"},
        {"f32:.", "unable to parse float: invalid float literal \".\" on line 2"},
        {"f32:1e", "unable to parse float: invalid float literal \"1e\" on line 2"},
        {"f64:nan(1)", "unable to parse float: invalid float literal \"nan(1)\" on line 2"},
        {"vec3f32:1; x; 3", "unable to parse float: invalid float literal \"x\" on line 2"},
        {"Bool:true", "user defined error: unexpected field type: Bool"},
        {"vec5f32:1; 2; 3; 4; 5", "user defined error: unexpected field type: vec5f32"},
        {"bool:yes", "user defined error: bool must be either true or false, got yes"},
        {"data:AAECAw=", "base64 decoding error: InvalidLength(7)"},
        {"data:AAECAx==", "base64 decoding error: InvalidLastSymbol(5, 'x')"},
        {"data:AA=ECAw=", "base64 decoding error: InvalidPadding(2)"},
        {"podarray:1; 1; A*==", "base64 decoding error: InvalidByte(1, '*')"},
        {"podarray:256; 1; ", "unable to parse integer: \"256\" is too large for u8 on line 2"},
        {"str:\"\xC3(\"", "invalid name"},
        {"uuid:xyz",
         "uuid error: The UUID \"xyz\" has 3 characters where 32 digits or the 36-character "
         "hyphenated form belong."},
    };
    for (const auto& r : refusals) EXPECT_EQ(refusal(r.text), r.error) << r.text;
}

TEST(TextForm, UuidsReadInEveryStandardForm) {
    const FieldKind id = *uuid::Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
    for (const std::string_view form :
         {"6ba7b8109dad11d180b400c04fd430c8", "6ba7b810-9dad-11d1-80b4-00c04fd430c8",
          "{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}", "urn:uuid:6ba7b810-9dad-11d1-80b4-00c04fd430c8"}) {
        auto kind = read_back(fmt::format("uuid:{}", form));
        ASSERT_TRUE(kind.has_value()) << form << ": " << kind.error();
        EXPECT_EQ(*kind, id) << form;
    }
    EXPECT_TRUE(refusal("uuid:xyz").starts_with("uuid error: "));
}

TEST(TextForm, StrayTextIsRefusedWithItsLine) {
    EXPECT_EQ(error_of("QMVT:0;\n__ROOT__[Lives<u32:1 2>]{}\n"),
              "user defined error: Unexpected \"2\" before \">\" on line 2.");
    const struct {
        std::string_view text;
        std::string_view error;
    } cases[] = {
        {"QMVT:0;\n__ROOT__[A<u32:1>]\nx{\n}\n", "Unexpected \"x\" before \"{\" on line 3."},
        {"QMVT:0;\n__ROOT__[A<str: x\"s\">]{}\n", "Unexpected \"x\" before \"\\\"\" on line 2."},
        {"QMVT:0;\n__ROOT__[A<str:\"s\"\n\n y>]{}\n", "Unexpected \"y\" before \">\" on line 4."},
        {"QMVT:0;\n__ROOT__ x[]{}\n", "Unexpected \"x\" before \"[\" on line 2."},
        {"QMVT:0;\n__ROOT__[Li ves<u32:1>]{}\n", "Unexpected \"ves\" before \"<\" on line 2."},
        {"QMVT:0;\n__ROOT__[A<u 32:1>]{}\n", "Unexpected \"32\" before \":\" on line 2."},
        {"QMVT:0;\n__ROOT__[A<vec2u8:1 ,2>]{}\n", "Unexpected \",2\" before \";\" on line 2."},
        {"QMVT:0 x;\n__ROOT__[]{}\n", "Unexpected \"x\" before \";\" on line 1."},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.text), fmt::format("user defined error: {}", c.error));
}

TEST(TextForm, CutAndDeepDocumentsAreRefused) {
    const std::string whole = text_of(fixture());
    const std::size_t closing = whole.rfind('}');
    for (std::size_t length = 0; length <= closing; ++length) {
        EXPECT_FALSE(load_text(std::string_view(whole).substr(0, length)).has_value()) << length;
    }
    // After the root's closing brace nothing is read.
    EXPECT_TRUE(load_text(std::string_view(whole).substr(0, closing + 1)).has_value());
    EXPECT_TRUE(load_text(whole + "anything").has_value());

    std::string deep = "QMVT:0;\n";
    for (int i = 0; i < 100'000; ++i) deep += "a[]{";
    EXPECT_EQ(error_of(deep), "user defined error: Regions are nested deeper than 1024 levels.");
    // The root and 1024 levels below it are the most that loads.
    std::string deepest = "QMVT:0;\n";
    for (std::size_t i = 0; i <= Visitor::max_depth; ++i) deepest += "a[]{";
    deepest += std::string(Visitor::max_depth + 1, '}');
    EXPECT_TRUE(load_text(deepest).has_value());
    EXPECT_EQ(error_of("QMVT:0;\n__ROOT__[A<u32:1>]{"), "io error: unexpected end of text on line 2");

    // A tree built elsewhere one level too deep is not written either.
    pool::Pool<VisitorNode> nodes;
    NodeHandle top = nodes.spawn(VisitorNode("a"));
    for (std::size_t depth = 0; depth < Visitor::max_depth + 1; ++depth) {
        const NodeHandle parent = nodes.spawn(VisitorNode("a"));
        nodes.borrow_mut(parent).children.push_back(top);
        nodes.borrow_mut(top).parent = parent;
        top = parent;
    }
    const Visitor too_deep = Visitor::reading(std::move(nodes), top, 0);
    auto text = too_deep.save_ascii_to_string();
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text.error().to_string(), "user defined error: Regions are nested deeper than 1024 levels.");
}

TEST(TextForm, HeaderSkipsToItsColonAndKeepsTheVersion) {
    auto loaded = load_text("QMVT junk\n more:7;\n__ROOT__[]{}\n");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->version(), 7u);
    EXPECT_EQ(text_of(*loaded), "QMVT:7;\n__ROOT__[]{}\n");

    auto no_colon = load_text("QMVT0;\n__ROOT__[]{}\n");
    ASSERT_FALSE(no_colon.has_value());
    EXPECT_TRUE(no_colon.error().is<errors::Io>()) << no_colon.error();
    EXPECT_TRUE(load_text("QMVT").error().is<errors::Io>());
    EXPECT_EQ(error_of("QMVT:-1;\n__ROOT__[]{}\n"),
              "unable to parse integer: invalid digit in \"-1\" on line 1");
    EXPECT_EQ(error_of("QMV"), "not supported format");
}

TEST(TextForm, SeededMutationsAreRefusedOrReadWhole) {
    const std::string whole = text_of(fixture());
    std::mt19937 random(20261218);
    const std::string_view alphabet = "<>[]{};: \t\n\"\\=-+.0123456789eAz\xC3";
    std::size_t loaded_count = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string mutant = whole;
        const auto position = [&] {
            return std::uniform_int_distribution<std::size_t>(0, mutant.size() - 1)(random);
        };
        switch (random() % 4) {
            case 0:
                for (std::uint32_t n = 1 + random() % 4; n > 0; --n)
                    mutant[position()] = alphabet[random() % alphabet.size()];
                break;
            case 1:
                for (std::uint32_t n = 1 + random() % 4; n > 0; --n)
                    mutant[position()] = static_cast<char>(random());
                break;
            case 2: {
                const std::size_t at = position();
                mutant.erase(at, 1 + random() % 16);
                break;
            }
            default: {
                const std::size_t at = position();
                const std::string slice = mutant.substr(at, 1 + random() % 16);
                mutant.insert(position(), slice);
            }
        }
        auto loaded = load_text(mutant);
        if (!loaded) continue;
        ++loaded_count;
        // What loads saves again (or is refused cleanly), and that text
        // loads with the same tree shape. (Values may move: a damaged
        // quaternion is normalised on every load.)
        auto again = loaded->save_ascii_to_string();
        if (!again) continue;
        auto reloaded = load_text(*again);
        ASSERT_TRUE(reloaded.has_value()) << reloaded.error() << "\n" << *again;
        EXPECT_EQ(reloaded->nodes().alive_count(), loaded->nodes().alive_count());
    }
    EXPECT_GT(loaded_count, 0u);
}

class TextFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  fmt::format("visitor-text-{}-{}", ::getpid(),
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        common::set_atomic_write_fault(nullptr);
        std::filesystem::remove_all(folder_);
    }

    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path folder_;
};

TEST_F(TextFile, SavesTheTextAndLoadsItBack) {
    const auto path = folder_ / "scene.txt";
    ASSERT_TRUE(fixture().save_ascii_to_file(path).has_value());
    const std::string text = read(path);
    EXPECT_EQ(text, text_of(fixture()));
    EXPECT_TRUE(load_text(text).has_value());

    auto missing = Visitor().save_ascii_to_file(folder_ / "missing" / "scene.txt");
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().is<errors::Io>());
    EXPECT_FALSE(std::filesystem::exists(folder_ / "missing"));
}

TEST_F(TextFile, ARefusedSaveLeavesTheOldFileWhole) {
    const auto path = folder_ / "scene.txt";
    ASSERT_TRUE(fixture().save_ascii_to_file(path).has_value());
    const std::string old = read(path);

    Visitor refused;
    ASSERT_TRUE(refused.add_field("Path", std::string("C:\\new")).has_value());
    EXPECT_TRUE(refused.save_ascii_to_file(path).error().is<errors::User>());
    EXPECT_EQ(read(path), old);

    common::set_atomic_write_fault(
        [](common::AtomicWriteStep step) { return step == common::AtomicWriteStep::write; });
    EXPECT_TRUE(Visitor().save_ascii_to_file(path).error().is<errors::Io>());
    EXPECT_EQ(read(path), old);
}

}  // namespace kelvane_core::visitor::tests
