// Every ladder the server tests write goes to a folder of this test
// program's own, never to the home folder of whoever runs them.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class LadderHome : public ::testing::Environment {
public:
    void SetUp() override {
        folder_ =
            std::filesystem::temp_directory_path() / ("velarkin-server-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        ::setenv("RACING_CONFIG_DIR", folder_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

private:
    std::filesystem::path folder_;
};

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new LadderHome);

}  // namespace
