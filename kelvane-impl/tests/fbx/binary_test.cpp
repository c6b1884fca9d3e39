// The binary reader: the header, the two record layouts, values by type code
// and the refusals of hostile files (lengths past the end, compressed arrays
// that claim more than deflate can give, records nested without end).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/tests/support/counting_allocator.hpp"
#include "kelvane-impl/resource/fbx/document/binary/reader.hpp"
#include "kelvane-impl/resource/fbx/document/document.hpp"
#include "kelvane-impl/tests/fbx/describe.hpp"
#include "kelvane-impl/tests/fbx/fbx_writer.hpp"

namespace kelvane_impl::resource::fbx {
namespace {

using document::FbxAttribute;
using document::FbxDocument;
using testing::Bytes;
using testing::Record;
using testing::Value;

std::string error_text(const Bytes& bytes) {
    auto document = FbxDocument::from_bytes(bytes);
    return document ? std::string("no error") : document.error().to_string();
}

TEST(FbxBinaryHeader, VersionAndLength) {
    // 27 bytes of header alone: the root and nothing else.
    auto only_header = FbxDocument::from_bytes(testing::binary_header(7400));
    ASSERT_TRUE(only_header.has_value()) << only_header.error();
    EXPECT_EQ(testing::describe(only_header->nodes()), "__ROOT__: \n");

    Bytes cut = testing::binary_header(7400);
    cut.resize(25);
    EXPECT_EQ(error_text(cut), "FBX: Io error: failed to fill whole buffer");
    EXPECT_EQ(error_text(testing::write_binary({}, 7099)), "FBX: Version is not supported: 7099");
    EXPECT_TRUE(FbxDocument::from_bytes(testing::write_binary({Record{"A", {}, {}}}, 7100)).has_value());
    // A negative version compares as a signed number.
    EXPECT_EQ(error_text(testing::binary_header(0xFFFFFFFFu)), "FBX: Version is not supported: -1");
}

TEST(FbxBinaryHeader, TheTwoRecordLayoutsReadEqual) {
    const auto records = testing::cube_scene();
    auto narrow = FbxDocument::from_bytes(testing::write_binary(records, 7400));
    auto wide = FbxDocument::from_bytes(testing::write_binary(records, 7500));
    ASSERT_TRUE(narrow.has_value()) << narrow.error();
    ASSERT_TRUE(wide.has_value()) << wide.error();
    EXPECT_EQ(testing::describe(narrow->nodes()), testing::describe(wide->nodes()));
    EXPECT_NE(testing::describe(narrow->nodes()).find("Vertices: \n"), std::string::npos);
}

TEST(FbxBinaryHeader, NullRecordsMustBeZero) {
    for (std::uint32_t version : {7400u, 7500u}) {
        Bytes bytes =
            testing::write_binary({Record{"Outer", {}, {Record{"Inner", {Value::i32(1)}, {}}}}}, version);
        const std::size_t null_length = version >= 7500 ? 25 : 13;
        // The outer record's null record lies just before the file's own.
        bytes[bytes.size() - null_length - 3] = 1;
        EXPECT_EQ(error_text(bytes), "FBX: Corrupted null record of binary FBX") << version;
    }
}

// One record "V" holding the value bytes given after its code.
Bytes single_value_file(std::uint8_t code, const Bytes& payload, std::uint32_t count = 1) {
    Value value;
    value.code = code;
    value.payload = payload;
    Record record{"V", {value}, {}};
    for (std::uint32_t i = 1; i < count; ++i) record.values.push_back(Value::i32(7));
    return testing::write_binary({record});
}

TEST(FbxBinaryValues, ByTypeCode) {
    const Bytes cube_model = testing::as_bytes(std::string("\x0b\0\0\0Cube\0\x01Model", 15));
    const Bytes inflates_to_12 = testing::zlib_compress(Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    auto array_header = [](std::uint32_t count, std::uint32_t encoding, const Bytes& data) {
        return Value::array_raw('i', count, encoding, data).payload;
    };
    struct Case {
        const char* name;
        std::uint8_t code;
        Bytes payload;
        std::uint32_t values;  // how many the record says it has: a following Integer(7) tells
                               // that the next value was read at the right place
        std::string tree;      // or the error text
    };
    const Case cases[] = {
        {"i16 sign-extended", 'Y', {0xFF, 0xFF}, 1, "V: Integer(-1)"},
        {"bool any non-zero", 'C', {2}, 1, "V: Bool(true)"},
        {"bool zero", 'C', {0}, 1, "V: Bool(false)"},
        {"i64", 'L', {1, 0, 0, 0, 1, 0, 0, 0}, 1, "V: Long(4294967297)"},
        {"f32", 'F', {0, 0, 0xC0, 0x3F}, 1, "V: Float(1.5)"},
        {"f64", 'D', {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 1, "V: Double(1.5)"},
        {"name cut at its zero, all 11 bytes consumed", 'S', cube_model, 2,
         "V: String(\"Cube\"), Integer(7)"},
        {"empty string", 'S', {0, 0, 0, 0}, 2, "V: String(\"\"), Integer(7)"},
        {"raw keeps every byte", 'R', {3, 0, 0, 0, 0, 1, 2}, 2, "V: RawData([0, 1, 2]), Integer(7)"},
        {"string not UTF-8",
         'S',
         {2, 0, 0, 0, 0xC0, 0xAF},
         1,
         "FBX: A string has invalid content (non UTF8-compliant)"},
        {"string longer than the file",
         'S',
         {0xFF, 0xFF, 0xFF, 0x7F, 'a'},
         1,
         "FBX: Io error: failed to fill whole buffer"},
        {"compressed array, count 3 of 12 bytes", 'i', array_header(3, 1, inflates_to_12), 2,
         "V: Integer(7)\n    a: Integer(1), Integer(2), Integer(3)"},
        {"compressed array, count 4 of 12 bytes", 'i', array_header(4, 1, inflates_to_12), 1,
         "FBX: Io error: failed to fill whole buffer"},
        {"plain array ignores its length field", 'i',
         Value::array_raw('i', 2, 0, {5, 0, 0, 0, 6, 0, 0, 0}).payload, 2,
         "V: Integer(7)\n    a: Integer(5), Integer(6)"},
        {"empty array", 'f', array_header(0, 0, {}), 1, "V: \n    a: "},
        {"bool array", 'b', Value::array_raw('b', 2, 0, {0, 2}).payload, 1,
         "V: \n    a: Bool(false), Bool(true)"},
        {"long array", 'l', Value::array_raw('l', 1, 0, {1, 0, 0, 0, 1, 0, 0, 0}).payload, 1,
         "V: \n    a: Long(4294967297)"},
        {"double array", 'd', Value::array_raw('d', 1, 0, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}).payload, 1,
         "V: \n    a: Double(1.5)"},
        // Exporters write byte arrays too: one byte an element, read as a
        // number, and the next value read right after them.
        {"byte array", 'c', Value::array_raw('c', 3, 0, {0, 1, 255}).payload, 2,
         "V: Integer(7)\n    a: Integer(0), Integer(1), Integer(255)"},
        {"compressed byte array", 'c',
         Value::array_raw('c', 4, 1, testing::zlib_compress(Bytes{9, 0, 0, 200})).payload, 2,
         "V: Integer(7)\n    a: Integer(9), Integer(0), Integer(0), Integer(200)"},
        {"damaged stream", 'i', array_header(3, 1, Bytes{0x78, 0x9C, 0xFF, 0xFF, 0xFF}), 1,
         "FBX: An error has occurred: invalid block type"},
        // Only the code byte of an unknown value is consumed; the next value
        // is read right after it.
        {"unknown code is skipped", 'x', {}, 2, "V: Integer(7)"},
        {"unknown code 90 is skipped", 'Z', {}, 2, "V: Integer(7)"},
        {"unknown code alone", 'x', {}, 1, "V: "},
    };
    for (const Case& c : cases) {
        auto document = FbxDocument::from_bytes(single_value_file(c.code, c.payload, c.values));
        if (!document) {
            EXPECT_EQ(document.error().to_string(), c.tree) << c.name;
            continue;
        }
        std::string tree = testing::describe(document->nodes());
        tree = tree.substr(tree.find('\n') + 1);  // past the root
        while (!tree.empty() && tree.back() == '\n') tree.pop_back();
        EXPECT_EQ(tree, std::string("  ") + c.tree) << c.name;
    }
}

TEST(FbxBinaryValues, AnArrayStaysPackedAsTheFileTypedIt) {
    // A million floats are four megabytes in the file and must stay about
    // that in the tree, not sixteen as one attribute each.
    std::vector<float> floats(1'000'000);
    for (std::size_t i = 0; i < floats.size(); ++i) floats[i] = static_cast<float>(i) * 0.25f;
    const Bytes file = testing::write_binary({Record{"Vertices", {Value::array_f32(floats, true)}, {}}});
    common::testing::MemoryWatch watch(std::size_t{256} << 20);
    auto document = FbxDocument::from_bytes(file);
    ASSERT_TRUE(document.has_value());
    EXPECT_LT(watch.peak(), std::size_t{5} << 20);
    const auto& nodes = document->nodes();
    auto array = nodes.get_by_name(nodes.root, "a");
    ASSERT_TRUE(array.has_value());
    EXPECT_TRUE((*array)->attributes.empty());
    const auto values = (*array)->values();
    ASSERT_EQ(values.size(), floats.size());
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{999'999}}) {
        EXPECT_EQ(values[i].as_f32(), floats[i]);
        EXPECT_EQ(values[i].as_i32(), static_cast<std::int32_t>(floats[i]));
    }
}

TEST(FbxBinaryValues, ReadAttributeLeavesTheReaderAsItSays) {
    const Bytes bytes{0xFF, 0xFF, 0x01};
    document::binary::ByteReader reader(bytes);
    auto unknown = document::binary::read_attribute('x', reader);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_EQ(unknown.error().debug(), "UnknownAttributeType(120)");
    EXPECT_EQ(reader.position(), 0u);  // nothing consumed
    auto value = document::binary::read_attribute('Y', reader);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->debug(), "Integer(-1)");
    auto past = document::binary::read_attribute('I', reader);
    ASSERT_FALSE(past.has_value());
    EXPECT_EQ(past.error().debug(), "Io(\"failed to fill whole buffer\")");
    EXPECT_EQ(reader.position(), bytes.size());
}

TEST(FbxBinaryHostile, ACompressedArrayClaimingAGigabyteIsRefusedBeforeAllocating) {
    // 4 KB of compressed zeros that claim 10^9 floats.
    const Bytes compressed = testing::zlib_compress(Bytes(4 * 1024 * 1024, 0));
    Bytes four_kb = compressed;
    four_kb.resize(4096, 0);
    const Bytes file = single_value_file('f', Value::array_raw('f', 1'000'000'000, 1, four_kb).payload);
    common::testing::MemoryWatch watch(std::size_t{256} << 20);
    EXPECT_EQ(error_text(file), "FBX: Io error: failed to fill whole buffer");
    EXPECT_LT(watch.peak(), std::size_t{1} << 20);
    EXPECT_FALSE(watch.refused());
}

TEST(FbxDecodedBudget, ClaimsAddUpAndARefusalTakesNothing) {
    struct Step {
        std::uint64_t bytes;
        std::string refusal;  // empty: taken
        std::uint64_t used_after;
    };
    const Step steps[] = {
        {60, "", 60},
        {40, "", 100},
        {1,
         "FBX: An error has occurred: an array (1 bytes decoded) would bring the model past 100 decoded "
         "bytes (100 taken before it), the most a model may take",
         100},
        {0, "", 100},
    };
    document::DecodedBudget budget(100);
    for (const Step& step : steps) {
        const auto claimed = budget.claim(step.bytes, [] { return std::string("an array"); });
        EXPECT_EQ(claimed.has_value() ? std::string() : claimed.error().to_string(), step.refusal)
            << step.bytes;
        EXPECT_EQ(budget.used(), step.used_after);
    }
    // A claim larger than the whole budget cannot wrap around.
    document::DecodedBudget fresh(100);
    EXPECT_FALSE(fresh.claim(~std::uint64_t{0}, [] { return std::string("x"); }).has_value());
    EXPECT_EQ(fresh.used(), 0u);
}

TEST(FbxBinaryHostile, ArraysPastWhatAModelMayTakeAreRefusedBeforeAllocating) {
    // Compressed zeros inflate 1000-fold: a small file can claim more than a
    // model may decode to, one array at a time or together.
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    const std::uint32_t big_count = static_cast<std::uint32_t>((document::max_decoded_bytes + mib) / 8);
    const Bytes big = testing::zlib_compress(Bytes(std::size_t{big_count} * 8, 0));
    const std::uint32_t part_count = static_cast<std::uint32_t>(document::max_decoded_bytes / 8 * 3 / 5);
    const Bytes part = testing::zlib_compress(Bytes(std::size_t{part_count} * 8, 0));
    struct Case {
        const char* name;
        std::vector<Record> records;
        std::string error;
        std::size_t peak_below;
    };
    const std::vector<Case> cases = {
        {"one array past the budget",
         {Record{"Vertices", {Value::array_raw('d', big_count, 1, big)}, {}}},
         fmt::format(
             "FBX: An error has occurred: an array of {} elements of 8 bytes ({} bytes decoded) would "
             "bring the model past {} decoded bytes (0 taken before it), the most a model may take",
             big_count, std::uint64_t{big_count} * 8, document::max_decoded_bytes),
         std::size_t{4} << 20},
        {"two arrays past it together",
         {Record{"Vertices", {Value::array_raw('d', part_count, 1, part)}, {}},
          Record{"Normals", {Value::array_raw('d', part_count, 1, part)}, {}}},
         fmt::format(
             "FBX: An error has occurred: an array of {} elements of 8 bytes ({} bytes decoded) would "
             "bring the model past {} decoded bytes ({} taken before it), the most a model may take",
             part_count, std::uint64_t{part_count} * 8, document::max_decoded_bytes,
             std::uint64_t{part_count} * 8),
         static_cast<std::size_t>(std::uint64_t{part_count} * 8 + 4 * mib)},
    };
    for (const Case& c : cases) {
        const Bytes file = testing::write_binary(c.records);
        common::testing::MemoryWatch watch(std::size_t{512} << 20);
        EXPECT_EQ(error_text(file), c.error) << c.name;
        EXPECT_LT(watch.peak(), c.peak_below) << c.name;
    }
}

TEST(FbxBinaryHostile, CountsAndLengthsPastTheEndAreNotAllocated) {
    const Bytes huge_plain = single_value_file('d', Value::array_raw('d', 0xFFFFFFFFu, 0, {}).payload);
    Record many_attributes{"A", {Value::i32(1)}, {}};
    Bytes claims_many = testing::write_binary({many_attributes});
    claims_many[27 + 4] = 0xFF;  // the attribute count
    claims_many[27 + 5] = 0xFF;
    claims_many[27 + 6] = 0xFF;
    claims_many.resize(claims_many.size() - 13);  // no null record for the next code to land in
    common::testing::MemoryWatch watch(std::size_t{64} << 20);
    EXPECT_EQ(error_text(huge_plain), "FBX: Io error: failed to fill whole buffer");
    EXPECT_EQ(error_text(claims_many), "FBX: Io error: failed to fill whole buffer");
    EXPECT_LT(watch.peak(), std::size_t{1} << 20);
}

TEST(FbxBinaryHostile, RecordsNestedDeeperThan256AreRefused) {
    // Written directly, without the writer's recursion: records "N" each
    // holding the next, 14-byte headers, then the null records that close them.
    auto nested = [](std::uint32_t depth) {
        Bytes out = testing::binary_header(7400);
        const std::uint32_t opened_end = 27 + 14 * depth;
        auto put32 = [&out](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        for (std::uint32_t i = 0; i < depth; ++i) {
            put32(i + 1 == depth ? opened_end : opened_end + 13 * (depth - 1 - i));
            put32(0);
            put32(0);
            out.push_back(1);
            out.push_back('N');
        }
        out.resize(out.size() + 13 * std::size_t{depth}, 0);  // depth - 1 closers and the file's own
        return out;
    };
    EXPECT_TRUE(FbxDocument::from_bytes(nested(256)).has_value());
    EXPECT_EQ(error_text(nested(257)), "FBX: An error has occurred: records nested deeper than 256");
    EXPECT_EQ(error_text(nested(10'000)), "FBX: An error has occurred: records nested deeper than 256");
}

TEST(FbxBinaryHostile, ANullRecordAmongNestedOnesEndsTheFile) {
    // The outer record says it ends later than its one child and null record.
    Bytes bytes =
        testing::write_binary({Record{"Outer", {}, {Record{"Inner", {}, {}}}}, Record{"Next", {}, {}}});
    auto document = FbxDocument::from_bytes(bytes);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->nodes().get(document->nodes().root).children.size(), 2u);
    // Inner's end offset set to 0: it reads as a null record, which ends the
    // whole file with Outer left out of the tree.
    const std::size_t inner = 27 + 13 + 5;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(inner),
              bytes.begin() + static_cast<std::ptrdiff_t>(inner + 4), 0);
    document = FbxDocument::from_bytes(bytes);
    ASSERT_TRUE(document.has_value()) << document.error();
    EXPECT_EQ(testing::describe(document->nodes()), "__ROOT__: \n");
}

}  // namespace
}  // namespace kelvane_impl::resource::fbx
