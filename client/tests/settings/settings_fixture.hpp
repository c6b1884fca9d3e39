#pragma once
// Small helpers the settings tests share: a fresh folder of their own that
// is removed afterwards, the log lines written meanwhile, and whole-file
// reads and writes.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "common/log.hpp"

namespace client::settings::testing {

class ScratchFolder {
public:
    ScratchFolder() {
        static std::atomic<int> made{0};
        path_ = std::filesystem::temp_directory_path() /
                ("velarkin-settings-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // A test may have left a folder it took the permissions from.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The lines logged while it lives, "LEVEL message" each.
class LogLines {
public:
    LogLines() {
        common::log::set_filter("info");
        common::log::set_test_sink(&LogLines::take, this);
    }
    ~LogLines() { common::log::set_test_sink(nullptr, nullptr); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    std::vector<std::string> lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    static void take(std::string_view, common::log::Level level, std::string_view message, void* user) {
        auto* self = static_cast<LogLines*>(user);
        const char* name = level == common::log::Level::error  ? "ERROR"
                           : level == common::log::Level::warn ? "WARN"
                           : level == common::log::Level::info ? "INFO"
                                                               : "DEBUG";
        std::lock_guard guard(self->lock_);
        self->lines_.push_back(std::string(name) + " " + std::string(message));
    }

    std::mutex lock_;
    std::vector<std::string> lines_;
};

inline std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_text(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace client::settings::testing
