#include <sys/stat.h>

#include <gtest/gtest.h>

#include "common/atomic_file.hpp"
#include "common/panic.hpp"
#include "kelvane-core/io/file.hpp"
#include "kelvane-resource/tests/support.hpp"

namespace kelvane_resource::testing {
namespace {

using kelvane_core::task::block_on;
using IoTest = ResourceTest;

TEST(IoPathTest, CanonicalPathsAreRelativeAndNeverClimbAboveTheirStart) {
    struct Case {
        const char* path;
        const char* canonical;  // null: refused
    };
    const Case cases[] = {
        {"data/a.tst", "data/a.tst"},
        {"./data//a.tst", "data/a.tst"},
        {"data/x/../a.tst", "data/a.tst"},
        {"data/./x/./y/../../a.tst", "data/a.tst"},
        {"a/..", "."},
        {"../a", nullptr},
        {"a/../../b", nullptr},
        {"..", nullptr},
    };
    for (const auto& c : cases) {
        auto canonical = fs_canonicalize_path(c.path);
        if (c.canonical == nullptr) {
            ASSERT_FALSE(canonical.has_value()) << c.path;
            EXPECT_EQ(canonical.error().to_string(), "Path may not start with ..") << c.path;
        } else {
            ASSERT_TRUE(canonical.has_value()) << c.path;
            EXPECT_EQ(canonical->string(), c.canonical) << c.path;
        }
    }
}

TEST(IoPathTest, FileNamesExtensionsAndLoaderMatching) {
    FsResourceIo io;
    struct NameCase {
        std::string name;
        bool valid;
    };
    const NameCase names[] = {{"track01.vzs", true},           {"", true},   {"a/b", false},
                              {std::string("a\0b", 3), false}, {".", false}, {"..", false}};
    for (const auto& c : names) EXPECT_EQ(io.is_valid_file_name(c.name), c.valid) << c.name;
    EXPECT_TRUE(io.can_write());
    EXPECT_TRUE(io.can_read_directories());

    // A loader of another type that claims "tst" first decides the answer.
    struct OtherLoader final : ResourceLoader {
        std::vector<std::string> extensions() const override { return {"oth", "TST2"}; }
        Uuid data_type_uuid() const override { return OtherData::data_type_uuid(); }
        Task<LoadResult> load(std::filesystem::path, std::shared_ptr<ResourceIo>) override {
            co_return std::unexpected(LoadError::text("never"));
        }
    };
    ResourceLoadersContainer loaders;
    loaders.push(std::make_shared<OtherLoader>());
    loaders.push(std::make_shared<TestLoader>());
    struct Case {
        const char* path;
        bool matches;
    };
    const Case cases[] = {
        {"a/b.tst", true},   {"a/b.TST", true}, {"a/.tst", false}, {"a/b", false},    {"a/b.oth", false},
        {"a/b.tst2", false}, {"a/..", false},   {"a/b.", false},   {"b.x.tst", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(loaders.is_extension_matches_type<TestData>(c.path), c.matches) << c.path;
}

TEST(IoPathTest, ASecondConstructorForOneTypeStops) {
    ResourceConstructorContainer constructors;
    constructors.add<TestData>();
    auto made = constructors.try_create(TestData::data_type_uuid());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->type_uuid(), TestData::data_type_uuid());
    EXPECT_EQ(constructors.try_create(OtherData::data_type_uuid()), nullptr);
    common::PanicCatcher catcher;
    try {
        constructors.add<TestData>();
        ADD_FAILURE() << "no stop";
    } catch (const common::PanicCaught& caught) {
        EXPECT_STREQ(caught.what(), "assertion failed: previous.is_none()");
    }
}

TEST_F(IoTest, WritesAndCopiesReplaceWholeFilesOrLeaveThemAsTheyWere) {
    FsResourceIo io;
    const std::string old_text = "the old file, longer than what replaces it";
    write("data/a.tst", old_text);
    const std::string short_text = "new";
    const std::vector<std::uint8_t> bytes(short_text.begin(), short_text.end());

    // A write truncates: nothing of the longer old file remains.
    ASSERT_TRUE(block_on(io.write_file("data/a.tst", bytes)).has_value());
    EXPECT_EQ(kelvane_core::io::load_file("data/a.tst").value(), bytes);
    write("data/a.tst", old_text);
    ASSERT_TRUE(block_on(io.copy_file("data/a.tst", "data/b.tst")).has_value());
    EXPECT_EQ(kelvane_core::io::load_file("data/b.tst")->size(), old_text.size());

    // A failed rename leaves the old file whole, and no temporary beside it.
    common::set_atomic_write_fault(
        [](common::AtomicWriteStep step) { return step == common::AtomicWriteStep::rename; });
    const auto write_failed = io.write_file_sync("data/a.tst", bytes);
    const auto copy_failed = block_on(io.copy_file("data/b.tst", "data/a.tst"));
    common::set_atomic_write_fault(nullptr);
    EXPECT_FALSE(write_failed.has_value());
    EXPECT_FALSE(copy_failed.has_value());
    auto kept = kelvane_core::io::load_file("data/a.tst");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(std::string(kept->begin(), kept->end()), old_text);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("data")) ++entries;
    EXPECT_EQ(entries, 2u);

    // Writing into a folder that does not exist is the system's error.
    EXPECT_FALSE(io.write_file_sync("data/none/a.tst", bytes).has_value());
}

// A reader of a file reads it through the descriptor that was checked; a
// named pipe or a folder is refused before anything waits on it.
TEST_F(IoTest, FileReadersReadRegularFilesAndRefuseTheRest) {
    FsResourceIo io;
    write("data/a.tst", "0123456789");
    ASSERT_EQ(::mkfifo("data/pipe.tst", 0600), 0);
    std::filesystem::create_directory("data/folder.tst");

    auto reader = block_on(io.file_reader("data/a.tst"));
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ((*reader)->byte_len(), std::optional<std::uint64_t>(10));
    std::vector<std::uint8_t> four(4);
    ASSERT_TRUE((*reader)->read_exact(four).has_value());
    EXPECT_EQ(std::string(four.begin(), four.end()), "0123");
    EXPECT_EQ((*reader)->seek(FileReader::SeekFrom::Current, 2).value(), 6u);
    EXPECT_EQ((*reader)->stream_position().value(), 6u);
    auto rest = (*reader)->read_to_end();
    ASSERT_TRUE(rest.has_value());
    EXPECT_EQ(std::string(rest->begin(), rest->end()), "6789");
    EXPECT_EQ((*reader)->seek(FileReader::SeekFrom::End, -3).value(), 7u);
    EXPECT_FALSE((*reader)->seek(FileReader::SeekFrom::Start, -1).has_value());
    std::vector<std::uint8_t> too_many(8);
    EXPECT_FALSE((*reader)->read_exact(too_many).has_value());

    const struct {
        const char* path;
        const char* sentence;
    } refused[] = {
        {"data/pipe.tst", "Io error: data/pipe.tst is a named pipe, not a regular file"},
        {"data/folder.tst", "Io error: data/folder.tst is a folder, not a regular file"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.path);
        auto pipe_reader = block_on(io.file_reader(c.path));
        ASSERT_FALSE(pipe_reader.has_value());
        EXPECT_EQ(pipe_reader.error().to_string(), c.sentence);
        auto bytes = block_on(io.load_file(c.path));
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error().to_string(), c.sentence);
    }
}

}  // namespace
}  // namespace kelvane_resource::testing
