#pragma once
// What the start-up's tests share: a temporary folder of their own and the
// log lines of one target.
#include <unistd.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/log.hpp"

namespace client::testing {

// A new empty folder under the system's temporary folder, removed with all
// it holds (made writable again first) when the test is done.
class TempFolder {
public:
    explicit TempFolder(std::string_view prefix) {
        static int made = 0;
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

private:
    std::filesystem::path path_;
};

// The messages logged under one target while it lives.
class TargetLog {
public:
    explicit TargetLog(std::string_view target) : target_(target) {
        common::log::set_test_sink(&TargetLog::keep, this);
    }
    ~TargetLog() { common::log::set_test_sink(nullptr, nullptr); }
    TargetLog(const TargetLog&) = delete;
    TargetLog& operator=(const TargetLog&) = delete;
    std::vector<std::string> lines;

private:
    static void keep(std::string_view target, common::log::Level, std::string_view message, void* user) {
        auto* log = static_cast<TargetLog*>(user);
        if (target == log->target_) log->lines.emplace_back(message);
    }
    std::string target_;
};

}  // namespace client::testing
