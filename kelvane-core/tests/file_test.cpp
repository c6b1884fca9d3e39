#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "kelvane-core/io/bounded_file.hpp"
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

// What is not a regular file is refused at once, without a read: a pipe
// with no writer would otherwise hold the loader for ever, a device would
// give bytes without end.
TEST(LoadFile, RefusesAnythingButARegularFileWithoutWaiting) {
    TempFolder folder;
    const fs::path pipe = folder.root / "scene.vzs";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path socket_path = folder.root / "socket.ui";
    const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_fd, 0);
    // A socket's address holds at most 107 bytes of path, which a long
    // temporary folder passes: it is bound by its name alone, from inside
    // the folder.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = socket_path.filename().native();
    std::copy(name.begin(), name.end(), address.sun_path);
    const fs::path before = fs::current_path();
    fs::current_path(folder.root);
    const int bound = ::bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    const int bind_error = errno;
    fs::current_path(before);
    ASSERT_EQ(bound, 0) << std::strerror(bind_error);
    fs::create_symlink(pipe, folder.root / "link-to-pipe.vzs");

    struct Case {
        fs::path path;
        std::string kind;
        int code;
    };
    const Case cases[] = {
        {pipe, "a named pipe", EINVAL},
        {folder.root / "link-to-pipe.vzs", "a named pipe", EINVAL},
        {"/dev/zero", "a character device", EINVAL},
        {"/dev/null", "a character device", EINVAL},
        {socket_path, "a socket", EINVAL},
        {folder.root, "a folder", EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        if (c.kind == "a socket") {
            // Opening a socket fails on its own, before anything is read.
            const auto refused = load_file(c.path);
            ASSERT_FALSE(refused.has_value());
            ASSERT_NE(refused.error().io_error(), nullptr);
            continue;
        }
        const auto loaded = load_file(c.path);
        ASSERT_FALSE(loaded.has_value());
        ASSERT_NE(loaded.error().io_error(), nullptr);
        EXPECT_EQ(loaded.error().io_error()->value(), c.code);
        EXPECT_EQ(loaded.error().to_string(),
                  "Io error: " + c.path.string() + " is " + c.kind + ", not a regular file");
        const auto opened = open_regular_file(c.path);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().to_string(), loaded.error().to_string());
    }
    ::close(socket_fd);

    // A regular file behind a link still reads, and its descriptor is open
    // for reading.
    const fs::path file = folder.write("room.vzs", "room");
    fs::create_symlink(file, folder.root / "link-to-room.vzs");
    const auto through_link = load_file(folder.root / "link-to-room.vzs");
    ASSERT_TRUE(through_link.has_value());
    EXPECT_EQ(std::string(through_link->begin(), through_link->end()), "room");
    const auto fd = open_regular_file(file);
    ASSERT_TRUE(fd.has_value());
    char bytes[8] = {};
    EXPECT_EQ(::read(*fd, bytes, sizeof(bytes)), 4);
    EXPECT_EQ(std::string(bytes, 4), "room");
    ::close(*fd);
}

// A file of a kind with a bound: one past it is refused before its bytes
// are held (a sparse gigabyte is refused by its size, without a read), one
// within it reads whole.
TEST(LoadFile, AFileOfABoundedKindIsRefusedPastItsBound) {
    TempFolder folder;
    const fs::path sparse = folder.root / "grown.glb";
    {
        std::ofstream(sparse, std::ios::binary) << "glTF";
        fs::resize_file(sparse, std::uintmax_t{1} << 30);
    }
    struct Case {
        const char* what;
        fs::path path;
        std::uint64_t bound;
        std::optional<std::size_t> read;  // the bytes read, or none for a refusal
    };
    const Case cases[] = {
        {"a sparse gigabyte past 256 MiB", sparse, std::uint64_t{256} << 20, std::nullopt},
        {"one byte past its bound", folder.write("five.bin", "12345"), 4, std::nullopt},
        {"exactly at its bound", folder.write("four.bin", "1234"), 4, 4},
        {"within it", folder.write("two.bin", "12"), 4, 2},
        {"an empty file", folder.write("none.bin", ""), 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto loaded = load_bounded_file(c.path, c.bound);
        if (c.read) {
            ASSERT_TRUE(loaded.has_value()) << loaded.error().to_string();
            EXPECT_EQ(loaded->size(), *c.read);
            continue;
        }
        ASSERT_FALSE(loaded.has_value());
        ASSERT_NE(loaded.error().io_error(), nullptr);
        EXPECT_EQ(loaded.error().io_error()->value(), EFBIG);
        EXPECT_EQ(failure_words(loaded.error()), failure_words(over_bound(c.path, c.bound)));
        EXPECT_NE(failure_words(loaded.error()).find(c.path.string() + " holds more than "),
                  std::string::npos)
            << failure_words(loaded.error());
    }
    EXPECT_EQ(failure_words(over_bound("maps/x.glb", std::uint64_t{256} << 20)),
              "maps/x.glb holds more than 256 MiB, the most such a file may hold");
    EXPECT_EQ(failure_words(over_bound("maps/x.glb", 4)),
              "maps/x.glb holds more than 4 bytes, the most such a file may hold");
}

// A failure said in words, as the rest of a sentence: never the debug form.
TEST(FileError, WordsSayTheFailureAsTheRestOfASentence) {
    struct Case {
        const char* what;
        FileError error;
        std::string words;
    };
    const Case cases[] = {
        {"no such file", FileError::io(std::error_code(ENOENT, std::system_category())),
         "no such file or directory"},
        {"no permission", FileError::io(std::error_code(EACCES, std::system_category())),
         "permission denied"},
        {"a sentence of its own",
         FileError::io(std::error_code(EINVAL, std::system_category()),
                       "x is a named pipe, not a regular file"),
         "x is a named pipe, not a regular file"},
        {"a custom text", FileError::custom("gone"), "gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failure_words(c.error), c.words);
        EXPECT_EQ(failure_words(c.error).find("Os {"), std::string::npos);
    }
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
