#include "common/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct AtomicFile : testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("velarkin-atomic-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        common::set_atomic_write_fault(nullptr);
        fs::remove_all(dir);
    }
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {})); }
};

TEST_F(AtomicFile, WritesAndReplaces) {
    auto target = dir / "tuning.json";
    ASSERT_TRUE(common::write_file_atomic(target, "old"));
    ASSERT_TRUE(common::write_file_atomic(target, "new contents"));
    EXPECT_EQ(read(target), "new contents");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicFile, AFailureAtAnyStepLeavesTheOldFileWhole) {
    auto target = dir / "settings.json";
    for (auto step : {common::AtomicWriteStep::open, common::AtomicWriteStep::write, common::AtomicWriteStep::sync,
                      common::AtomicWriteStep::rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        common::set_atomic_write_fault(nullptr);
        ASSERT_TRUE(common::write_file_atomic(target, "the old file"));
        common::set_atomic_write_fault([step](common::AtomicWriteStep s) { return s == step; });
        auto result = common::write_file_atomic(target, "the new file");
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().message.find(target.string()), std::string::npos) << result.error().message;
        EXPECT_EQ(read(target), "the old file");
        EXPECT_EQ(entries(), 1u) << "a temporary file was left behind";
    }
}

TEST_F(AtomicFile, OwnerOnlyFilesAreMode0600AndMissingFolderIsAnError) {
    auto target = dir / "account.json";
    ASSERT_TRUE(common::write_file_atomic(target, "token", {.owner_only = true}));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto missing = common::write_file_atomic(dir / "no" / "such" / "file", "x");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("could not create a temporary file"), std::string::npos);
}

}  // namespace
