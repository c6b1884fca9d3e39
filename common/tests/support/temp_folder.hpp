#pragma once
// A test's own folder under the system's temporary folder. A test leaves
// that folder as it found it, so whatever a test writes there goes in one of
// these, and it is gone when the test (or, held in a static, the program) is
// done.
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace common::testing {

// A new empty folder `<temporary folder>/<prefix>-<process>-<count>`,
// removed with all it holds when it goes out of scope. A test may take the
// permissions from it (to see a write refused): they are given back first.
class TempFolder {
public:
    explicit TempFolder(std::string_view prefix) {
        static std::atomic<int> made{0};
        path_ = std::filesystem::temp_directory_path() /
                (std::string(prefix) + "-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace common::testing
