// The text reader: how lines become records and values, and the places it
// refuses because there is nothing to attach a value to.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/tests/support/counting_allocator.hpp"
#include "kelvane-impl/resource/fbx/document/document.hpp"
#include "kelvane-impl/tests/fbx/describe.hpp"
#include "kelvane-impl/tests/fbx/fbx_writer.hpp"

namespace kelvane_impl::resource::fbx {
namespace {

using document::FbxDocument;

// The tree below the root, or the error text.
std::string read(const std::string& text) {
    auto document = FbxDocument::from_bytes(testing::as_bytes(text));
    if (!document) return document.error().to_string();
    const std::string tree = testing::describe(document->nodes());
    return tree.substr(tree.find('\n') + 1);
}

TEST(FbxText, LinesBecomeRecordsAndValues) {
    struct Case {
        const char* name;
        std::string text;
        std::string tree;
    };
    const Case cases[] = {
        {"the worked example",
         "; comment\nObjects:  {\nModel: 1234, \"Model::Cube\", \"Mesh\" {\nVersion: 232\n}\n}\n",
         "  Objects: \n    Model: String(\"1234\"), String(\"Model::Cube\"), String(\"Mesh\")\n"
         "      Version: String(\"232\")\n"},
        {"an array and a continuation line", "a: *4 {\na: 1,2,3,4\n}\n5,6\n",
         "  a: String(\"*4\")\n    a: String(\"1\"), String(\"2\"), String(\"3\"), String(\"4\"), "
         "String(\"5\"), "
         "String(\"6\")\n"},
        {"spaces outside quotes are dropped", "Name: a b\n", "  Name: String(\"ab\")\n"},
        {"a comma inside quotes still separates", "N: \"Model::Cube, Two\"\n",
         "  N: String(\"Model::Cube\"), String(\" Two\")\n"},
        {"two commas give an empty value", "N: 1,,2\n", "  N: String(\"1\"), String(\"\"), String(\"2\")\n"},
        {"a value before a brace joins the next one flushed", "X: {\na: 1}\nb: 2\n",
         "  X: \n    a: \n  b: String(\"12\")\n"},
        {"carriage returns are dropped", "A: 1\r\nB: 2\r\n", "  A: String(\"1\")\n  B: String(\"2\")\n"},
        {"later colons are ordinary bytes", "C: \"OP\",1,2, \"d|X\"\nK: a:b\n",
         "  C: String(\"OP\"), String(\"1\"), String(\"2\"), String(\"d|X\")\n  K: String(\"a:b\")\n"},
        {"a leading minus continues values", "A: 1\n-1.5,2\n",
         "  A: String(\"1\"), String(\"-1.5\"), String(\"2\")\n"},
        {"a semicolon later in a line is a byte", "A: x;y\n", "  A: String(\"x;y\")\n"},
        {"a line after a trailing comma continues values, whatever it begins with",
         "Content: ,\n\t\"QUJD\",\n\t\"REVG\"\nN: 1\n",
         "  Content: String(\"\"), String(\"QUJD\"), String(\"REVG\")\n  N: String(\"1\")\n"},
        {"a line ending in an empty quoted value goes on to a record", "P: \"Path\", \"\"\nN: 1\n",
         "  P: String(\"Path\")\n  N: String(\"1\")\n"},
        {"an empty file is the root alone", "", ""},
        {"a file shorter than the signature is text", "Kaydara FBX",
         "FBX: An error has occurred: text FBX line 1: nothing to attach this to"},
        {"a value before any record", "1,2\n",
         "FBX: An error has occurred: text FBX line 1: nothing to attach this to"},
        {"a brace before any record", "; c\n{\n",
         "FBX: An error has occurred: text FBX line 2: nothing to attach this to"},
        {"a brace that leaves the root", "A: {\n}\n}\n",
         "FBX: An error has occurred: text FBX line 3: nothing to attach this to"},
        {"a name that is not UTF-8", "A\xC0: 1\n", "FBX: A string has invalid content (non UTF8-compliant)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read(c.text), c.tree) << c.name;
    }
}

TEST(FbxText, CrLfReadsLikeLf) {
    const std::string lf = testing::write_text(testing::cube_scene());
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(read(crlf), read(lf));
}

TEST(FbxText, NestingIsBounded) {
    std::string deep;
    for (int i = 0; i < 10'000; ++i) deep += "N: {\n";
    EXPECT_EQ(read(deep), "FBX: An error has occurred: records nested deeper than 256");
    std::string fits;
    for (int i = 0; i < 256; ++i) fits += "N: {\n";
    EXPECT_EQ(read(fits).substr(0, 5), "  N: ");
}

TEST(FbxText, ValuesPastWhatAModelMayTakeAreRefused) {
    // Sixteen megabytes of commas: one empty value each, far more than a
    // model may decode to.
    std::string commas = "A: ";
    commas.append(std::size_t{16} << 20, ',');
    // Each empty value is an attribute and its boxed string.
    const std::uint64_t each = sizeof(document::FbxAttribute) + sizeof(std::string);
    const std::uint64_t fit = document::max_decoded_bytes / each;
    common::testing::MemoryWatch watch(std::size_t{640} << 20);
    EXPECT_EQ(
        read(commas),
        fmt::format("FBX: An error has occurred: the value on line 1 ({} bytes decoded) would bring the "
                    "model past {} decoded bytes ({} taken before it), the most a model may take",
                    each, document::max_decoded_bytes, fit * each));
    // The values kept until then, twice over while their list grows, and the line.
    EXPECT_LT(watch.peak(), 2 * document::max_decoded_bytes + (std::size_t{40} << 20));
    EXPECT_FALSE(watch.refused());
}

// An embedded file's base64 on the line after "Content: ," is a value the
// budget counts: past what a model may take, it is refused before the
// line is all held, not kept whole in two or three copies.
TEST(FbxText, AnEmbeddedFilePastWhatAModelMayTakeIsRefusedAsItIsRead) {
    std::string text = "Video: 1, \"Video::Img\", \"Clip\" {\nContent: ,\n\"";
    text.append(std::size_t{200} << 20, 'Q');
    text += "\"\n}\n";
    const std::vector<std::uint8_t> bytes = testing::as_bytes(text);
    text = {};
    // The record's three short values and the empty one before the file.
    const std::uint64_t taken = 4 * (sizeof(document::FbxAttribute) + sizeof(std::string));
    common::testing::MemoryWatch watch(std::size_t{640} << 20);
    const auto document = FbxDocument::from_bytes(bytes);
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().to_string(),
              fmt::format("FBX: An error has occurred: the text on line 3 ({} bytes decoded) would bring the "
                          "model past {} decoded bytes ({} taken before it), the most a model may take",
                          document::max_decoded_bytes - taken + 1, document::max_decoded_bytes, taken));
    // The line held up to the budget, once over while it grows.
    EXPECT_LT(watch.peak(), document::max_decoded_bytes * 3 / 2 + (std::size_t{8} << 20));
    EXPECT_FALSE(watch.refused());
}

}  // namespace
}  // namespace kelvane_impl::resource::fbx
