// The data-file reader: include lines of shader files, line ends, and the
// messages of files that cannot be read.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/scene/assets.hpp"
#include "common/tests/support/panic_text.hpp"

namespace client::scene::assets {
namespace {

namespace fs = std::filesystem;

class ShaderFolder : public ::testing::Test {
protected:
    // A folder of this process's own, as other test programs run at once.
    ShaderFolder()
        : folder_(fs::path(::testing::TempDir()) / ("assets_test_shaders_" + std::to_string(::getpid()))) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        write("fog.glsl", "float fog() { return 1.0; }\n");
        write("nested.glsl", "#include \"fog.glsl\"\nint nested;\n");
        write("crlf.glsl", "a\r\nb\r\n");
        write("bare.glsl", "no end");
    }
    ~ShaderFolder() override { fs::remove_all(folder_); }

    void write(const std::string& name, const std::string& text) {
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    std::string shader(const std::string& text) {
        write("shader.ron", text);
        return read_shader(folder_ / "shader.ron");
    }

    fs::path folder_;
};

TEST_F(ShaderFolder, IncludeLinesArePastedAndOtherLinesKept) {
    struct Case {
        const char* name;
        std::string source;
        std::string expected;
    };
    const Case cases[] = {
        {"indented, quoted, blanks after", "x\n    #include \"fog.glsl\"   \ny\n",
         "x\nfloat fog() { return 1.0; }\n\ny\n"},
        {"no quotes", "#include fog.glsl\n", "float fog() { return 1.0; }\n\n"},
        {"doubled quotes", "#include \"\"fog.glsl\"\"\n", "float fog() { return 1.0; }\n\n"},
        {"a tab is no include", "#include\t\"fog.glsl\"\n", "#include\t\"fog.glsl\"\n"},
        {"no space is no include", "#include\"fog.glsl\"\n", "#include\"fog.glsl\"\n"},
        {"one level only", "#include \"nested.glsl\"\n", "#include \"fog.glsl\"\nint nested;\n\n"},
        {"own CRLF become LF", "a\r\nb\r\n", "a\nb\n"},
        {"included CRLF stay", "#include crlf.glsl\n", "a\r\nb\r\n\n"},
        {"included file without a last line end", "#include bare.glsl\n", "no end\n"},
        {"a last line without its end gets one", "a\nb", "a\nb\n"},
        {"empty stays empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shader(c.source), c.expected);
    }
}

TEST_F(ShaderFolder, FilesThatCannotBeReadStopWithTheirPath) {
    const std::string missing = (folder_ / "missing.glsl").string();
    EXPECT_EQ(common::testing::panic_text([&] { (void)shader("#include \"missing.glsl\"\n"); }),
              "cannot read " + missing + ": No such file or directory");
    const std::string folder_itself = (folder_ / "").string();
    EXPECT_EQ(common::testing::panic_text([&] { (void)shader("#include \"\"\n"); }),
              "cannot read " + folder_itself + ": Is a directory");
    const std::string absent = (folder_ / "absent.ron").string();
    EXPECT_EQ(common::testing::panic_text([&] { (void)read_shader(folder_ / "absent.ron"); }),
              "cannot read " + absent + ": No such file or directory");
    write("latin1.txt", "caf\xE9\n");
    EXPECT_EQ(common::testing::panic_text([&] { (void)read_to_string(folder_ / "latin1.txt"); }),
              "cannot read " + (folder_ / "latin1.txt").string() + ": stream did not contain valid UTF-8");
    EXPECT_EQ(read(folder_ / "latin1.txt"), (std::vector<std::uint8_t>{'c', 'a', 'f', 0xE9, '\n'}));
}

// A bare file name lives in the working folder, and so do its includes.
TEST_F(ShaderFolder, ABareNameReadsFromTheWorkingFolder) {
    write("shader.ron", "#include fog.glsl\n");
    const fs::path before = fs::current_path();
    fs::current_path(folder_);
    const std::string text = read_shader("shader.ron");
    fs::current_path(before);
    EXPECT_EQ(text, "float fog() { return 1.0; }\n\n");
}

}  // namespace
}  // namespace client::scene::assets
