#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/tests/support/mutation.hpp"
#include "kelvane-material/shader/definition_text.hpp"
#include "kelvane-material/tests/definition_text_support.hpp"

namespace kelvane_material::shader {
namespace {

// One outside text through the reader: a definition, which must write and
// read back the same, or an error whose span lies inside the text.
bool read_checked(const std::string& text) {
    const auto read = read_definition_text(text);
    if (!read) {
        EXPECT_TRUE(testing::spans_inside(read.error(), text)) << read.error().to_string() << "\n" << text;
        return false;
    }
    const auto written = write_definition_text(*read);
    EXPECT_TRUE(written.has_value()) << text;
    if (!written) return true;
    const auto again = read_definition_text(*written);
    EXPECT_TRUE(again.has_value()) << *written;
    if (!again) return true;
    EXPECT_TRUE(testing::same_definition(*again, *read)) << text;
    EXPECT_EQ(write_definition_text(*again), written) << text;
    return true;
}

// Seeded mutations of every carried text and of the golden text: never a
// crash, a hang or a sanitizer report. VELARKIN_FUZZ_SECONDS=<n> runs longer.
TEST(DefinitionTextFuzz, MutatedTextsReadOrFailInsideTheText) {
    std::vector<std::string> seeds;
    for (const auto& path : testing::carried_definition_texts()) seeds.push_back(testing::read_file(path));
    seeds.push_back(testing::read_file(std::string(VELARKIN_SOURCE_DIR) +
                                       "/kelvane-material/tests/golden/definition.ron"));
    seeds.push_back(
        "#![enable(implicit_some)] ShaderDefinition(name: \"\\u{e9}\\x41\", resources: [(name: \"g\", kind: "
        "PropertyGroup([(name: \"m\", kind: Matrix2Array(value: [(1, -inf, NaN, +16)], max_len: 0b1))]), "
        "binding: "
        "0o7)], passes: [(name: \"P\", draw_parameters: (cull_face: Front, color_write: (red: true, green: "
        "true, "
        "blue: true, alpha: true), depth_write: false, stencil_op: (fail: Keep, zfail: Keep, zpass: Keep, "
        "write_mask: 0xFF), scissor_box: (x: -1, y: 1, width: 2, height: 3)), vertex_shader: r\"v\", "
        "fragment_shader: r##\"f\"#\"##)])");
    const std::vector<std::string> tokens = {"(",        ")",
                                             "[",        "]",
                                             ",",        ":",
                                             "\"",       "r#\"",
                                             "\"#",      "/*",
                                             "*/",       "//",
                                             "\n",       "\\u{",
                                             "\\x",      "Some(",
                                             "None",     "#![enable(implicit_some)]",
                                             "-",        "NaN",
                                             "inf",      "0x",
                                             "_",        "1e39",
                                             "Texture(", "PropertyGroup([",
                                             "true"};
    const auto report = common::testing::fuzz_text_reader(
        "shader definition text", seeds, 3000, 20261217, read_checked,
        {.memory_cap = common::testing::default_fuzz_memory_cap, .tokens = tokens});
    EXPECT_GT(report.accepted, report.inputs / 50);
}

TEST(DefinitionTextFuzz, EveryTruncationOfTheFixtureFailsInsideIt) {
    const std::string fixture = testing::read_file(testing::fixture_path());
    ASSERT_TRUE(read_checked(fixture));
    // Only a cut after the record's closing parenthesis still reads.
    const std::size_t whole = fixture.rfind(')') + 1;
    for (std::size_t length = 0; length < fixture.size(); ++length) {
        const std::string cut = fixture.substr(0, length);
        const auto read = read_definition_text(cut);
        ASSERT_EQ(read.has_value(), length >= whole) << length;
        if (!read) {
            ASSERT_TRUE(testing::spans_inside(read.error(), cut))
                << length << ": " << read.error().to_string();
        }
    }
}

TEST(DefinitionTextFuzz, DeepTextFailsWithoutDeepRecursion) {
    constexpr std::size_t n = 100000;
    struct Case {
        std::string text;
        std::string error;
    };
    std::string comments;
    for (std::size_t i = 0; i < n; ++i) comments += "/*";
    const Case cases[] = {
        {comments, "1:1-1:200001: Unclosed block comment"},
        {"(name: \"x\", junk: " + std::string(n, '['),
         "1:146: Exceeded recursion limit: values may nest at most 128 levels deep"},
        {"(name: \"x\", junk: " + std::string(n, '('),
         "1:146: Exceeded recursion limit: values may nest at most 128 levels deep"},
        {std::string(n, '['), "1:1: Expected opening `(` for struct `ShaderDefinition`"},
        {"(name: \"x\", passes: " + std::string(n, '['),
         "1:22: Expected opening `(` for struct `RenderPassDefinition`"},
    };
    for (const auto& c : cases) {
        const auto read = read_definition_text(c.text);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().to_string(), c.error);
    }
}

}  // namespace
}  // namespace kelvane_material::shader
