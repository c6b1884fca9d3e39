#pragma once
// Small helpers the settings tests share: a fresh folder of their own that
// is removed afterwards, the log lines written meanwhile, and whole-file
// reads and writes.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "common/tests/support/temp_folder.hpp"

namespace client::settings::testing {

struct ScratchFolder : common::testing::TempFolder {
    ScratchFolder() : TempFolder("velarkin-settings") {}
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
