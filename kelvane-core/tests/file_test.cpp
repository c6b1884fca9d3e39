#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kelvane-core/io/file.hpp"
#include "kelvane-core/io/path.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kelvane_core::io;

// A fresh folder for one test, removed after it.
struct TempFolder {
    fs::path root;
    TempFolder() {
        root = fs::temp_directory_path() / ("kelvane-core-files-" + std::to_string(::getpid()) + "-" +
                                            testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    ~TempFolder() { fs::remove_all(root); }

    fs::path write(const std::string& name, const std::string& bytes) const {
        std::ofstream(root / name, std::ios::binary) << bytes;
        return root / name;
    }
};

TEST(LoadFile, ReadsWholeFilesAndReportsEveryFailureAsIo) {
    TempFolder folder;
    std::string big(100'000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    const auto loaded = load_file(folder.write("big.bin", big));
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(std::string(loaded->begin(), loaded->end()), big);

    const auto empty = load_file(folder.write("empty.bin", ""));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    const auto missing = load_file(folder.root / "missing.bin");
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().is_not_found());
    EXPECT_EQ(missing.error().to_string(), "Io error: No such file or directory");
    EXPECT_EQ(missing.error().debug(), "Io(Os { code: 2, message: \"No such file or directory\" })");

    const auto directory = load_file(folder.root);
    ASSERT_FALSE(directory.has_value());
    ASSERT_NE(directory.error().io_error(), nullptr);
    EXPECT_FALSE(directory.error().is_not_found());
}

TEST(FileError, CustomFailuresShowTheirText) {
    const FileError error = FileError::custom("the archive has no \"data\" folder");
    EXPECT_EQ(error.to_string(), "the archive has no \"data\" folder");
    EXPECT_EQ(error.debug(), "Custom(\"the archive has no \\\"data\\\" folder\")");
    EXPECT_EQ(error.io_error(), nullptr);
    EXPECT_FALSE(error.is_not_found());
}

TEST(PathQuestions, FollowLinksAndReadFailuresAsFalse) {
    TempFolder folder;
    const fs::path file = folder.write("file.txt", "x");
    const fs::path dir = folder.root / "dir";
    fs::create_directory(dir);
    fs::create_symlink(dir, folder.root / "dir-link");
    fs::create_symlink(folder.root / "gone", folder.root / "dangling");

    struct Case {
        fs::path path;
        bool exists, is_dir, is_file;
    };
    const Case cases[] = {
        {file, true, false, true},
        {dir, true, true, false},
        {folder.root / "dir-link", true, true, false},
        {folder.root / "dangling", false, false, false},
        {folder.root / "missing", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(kelvane_core::io::exists(c.path), c.exists);
        EXPECT_EQ(kelvane_core::io::is_dir(c.path), c.is_dir);
        EXPECT_EQ(kelvane_core::io::is_file(c.path), c.is_file);
    }
}

TEST(ReplaceSlashes, TurnsBackslashesIntoSlashesAndShowsBadBytesAsReplacement) {
    EXPECT_EQ(replace_slashes("data\\models\\car.vzs").native(), "data/models/car.vzs");
    EXPECT_EQ(replace_slashes("data/models/car.vzs").native(), "data/models/car.vzs");
    EXPECT_EQ(replace_slashes("a\\\\b//c").native(), "a//b//c");
    EXPECT_EQ(replace_slashes("").native(), "");
    EXPECT_EQ(replace_slashes("maps\\b\xFFr.glb").native(), "maps/b\xEF\xBF\xBDr.glb");
}

TEST(CompareCaseInsensitive, ComparesFullLowerCaseFormsOfEqualLengthTexts) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    const Case cases[] = {
        {"PNG", "png", true},
        {"png", "jpg", false},
        {"png", "png2", false},
        {"", "", true},
        {"\xC3\x84\xC3\x96\xC3\x9C", "\xC3\xA4\xC3\xB6\xC3\xBC", true},  // ÄÖÜ, äöü
        {"\xCE\xA3", "\xCF\x83", true},                                  // Σ, σ
        {"\xE2\x84\xAA", "k", false},                                    // Kelvin sign, longer than k
        {"\xE2\x84\xAA", "\xE2\x84\xAA", true},
        {"Tga", "TGB", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + std::string(c.b));
        EXPECT_EQ(cmp_strings_case_insensitive(c.a, c.b), c.equal);
        EXPECT_EQ(cmp_strings_case_insensitive(c.b, c.a), c.equal);
    }
}

}  // namespace
