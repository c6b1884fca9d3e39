// The one reader of whole files: only a regular file is read, anything else
// is refused at once in one sentence (a pipe nobody writes does not hold it,
// a device does not feed it without end), and what is read stays within the
// bound its caller gives.
#include "common/whole_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/tests/support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A folder holding one of every kind of thing a player may name: a file, a
// pipe nobody writes, a sub-folder, links to a device and to the pipe.
struct Things {
    common::testing::TempFolder folder{"velarkin-whole-file"};
    fs::path file = folder / "run.replay";
    fs::path pipe = folder / "pipe.replay";
    fs::path sub = folder / "folder.replay";
    fs::path device_link = folder / "zero.replay";
    fs::path pipe_link = folder / "to-pipe.replay";
    Things() {
        write(file, "recorded");
        EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        fs::create_directory(sub);
        fs::create_symlink("/dev/zero", device_link);
        fs::create_symlink(pipe, pipe_link);
    }
};

TEST(WholeFile, RefusesAnythingButARegularFileAtOnceInOneSentence) {
    const Things things;
    struct Case {
        fs::path path;
        std::string reason;
        int code;
    };
    const std::vector<Case> cases = {
        {"/dev/zero", "it is a character device, not a regular file", EINVAL},
        {"/dev/null", "it is a character device, not a regular file", EINVAL},
        {things.pipe, "it is a named pipe, not a regular file", EINVAL},
        {things.pipe_link, "it is a named pipe, not a regular file", EINVAL},
        {things.device_link, "it is a character device, not a regular file", EINVAL},
        {things.sub, "Is a directory", EISDIR},
        {things.sub.string() + "/", "Is a directory", EISDIR},
        {things.file.string() + "/", "Not a directory", ENOTDIR},
        {things.folder / "missing.replay", "No such file or directory", ENOENT},
        {things.folder / "missing/../run.replay", "No such file or directory", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto opened = common::open_regular_file(c.path);
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().code, c.code);
        EXPECT_EQ(opened.error().reason(), c.reason);

        const auto bytes = common::read_whole_file(c.path);
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error().message, c.reason);
        EXPECT_EQ(common::is_missing_file(bytes.error()), c.code == ENOENT);

        const auto named = common::read_named_text(c.path, common::NamedFile{"replay", 1 << 20});
        ASSERT_FALSE(named.has_value());
        EXPECT_EQ(named.error().message, "cannot read replay " + c.path.string() + ": " + c.reason);
        EXPECT_EQ(common::is_missing_file(named.error()), c.code == ENOENT);
    }

    // A regular file, and one behind a link, are read whole.
    fs::create_symlink(things.file, things.folder / "link.replay");
    for (const fs::path& path : {things.file, things.folder / "link.replay"}) {
        const auto bytes = common::read_named_text(path, common::NamedFile{"replay", 1 << 20});
        ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
        EXPECT_EQ(*bytes, "recorded");
    }
}

TEST(WholeFile, ReadsWithinTheBoundItsKindGivesAndSaysSoPastIt) {
    const common::testing::TempFolder folder("velarkin-whole-file");
    std::string big(100'000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    write(folder / "big.glb", big);
    write(folder / "empty.glb", "");

    const auto whole = common::read_whole_file(folder / "big.glb", big.size());
    ASSERT_TRUE(whole.has_value()) << whole.error().message;
    EXPECT_EQ(std::string(whole->begin(), whole->end()), big);
    const auto empty = common::read_whole_file(folder / "empty.glb", 0);
    ASSERT_TRUE(empty.has_value()) << empty.error().message;
    EXPECT_TRUE(empty->empty());

    const auto over = common::read_named_file(folder / "big.glb", common::NamedFile{"map", big.size() - 1});
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().message, "cannot read map " + (folder / "big.glb").string() +
                                        ": it holds more than 99999 bytes, the most a map may hold");
    write(folder / "mebibyte.replay", std::string((1 << 20) + 1, 'x'));
    const auto mebibyte =
        common::read_named_file(folder / "mebibyte.replay", common::NamedFile{"ghost", 1 << 20});
    ASSERT_FALSE(mebibyte.has_value());
    EXPECT_EQ(mebibyte.error().message, "cannot read ghost " + (folder / "mebibyte.replay").string() +
                                            ": it holds more than 1 MiB, the most a ghost may hold");
    const auto unnamed = common::read_whole_text(folder / "big.glb", std::uint64_t{1} << 14);
    ASSERT_FALSE(unnamed.has_value());
    EXPECT_EQ(unnamed.error().message, "it holds more than 16384 bytes, the most such a file may hold");

    // A file that says it is empty and is not (the system's own files) is
    // read to its end, and held to the bound all the same.
    const auto status = common::read_whole_text("/proc/self/status");
    ASSERT_TRUE(status.has_value()) << status.error().message;
    EXPECT_NE(status->find("Name:"), std::string::npos);
    const auto held = common::read_whole_text("/proc/self/status", 8);
    ASSERT_FALSE(held.has_value());
    EXPECT_EQ(held.error().message, "it holds more than 8 bytes, the most such a file may hold");
}

TEST(WholeFile, AnOpenedFileIsAPlainBlockingDescriptorWithItsSize) {
    const Things things;
    const auto opened = common::open_regular_file(things.file);
    ASSERT_TRUE(opened.has_value()) << opened.error().reason();
    EXPECT_EQ(opened->size, 8u);
    char bytes[16] = {};
    EXPECT_EQ(::read(opened->fd, bytes, sizeof bytes), 8);
    EXPECT_EQ(std::string(bytes, 8), "recorded");
    ::close(opened->fd);
}

}  // namespace
