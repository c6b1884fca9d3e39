#pragma once
// Fixtures of the content tests: a private folder removed afterwards, a
// working directory moved there for the length of a test, the log lines a
// test made, and small replays built in code.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/tests/support/temp_folder.hpp"
#include "game/race/replay/replay.hpp"

namespace client::content_tests {

struct TempFolder : common::testing::TempFolder {
    TempFolder() : common::testing::TempFolder("velarkin-content") {}
};

// Makes a folder the working directory until it goes out of scope.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder) : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(before_); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path before_;
};

class LogLines {
public:
    LogLines() { common::log::set_test_sink(&collect, this); }
    ~LogLines() { common::log::set_test_sink(nullptr, nullptr); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    bool has(std::string_view line) const {
        for (const auto& l : lines_) {
            if (l == line) return true;
        }
        return false;
    }

private:
    static void collect(std::string_view, common::log::Level, std::string_view message, void* user) {
        static_cast<LogLines*>(user)->lines_.emplace_back(message);
    }
    std::vector<std::string> lines_;
};

inline void write_file(const std::filesystem::path& path, std::string_view text) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline game::race::TrackHash hash_starting(std::initializer_list<std::uint8_t> first) {
    game::race::TrackHash hash{};
    std::size_t at = 0;
    for (const auto byte : first) hash[at++] = byte;
    for (; at < hash.size(); ++at) hash[at] = static_cast<std::uint8_t>(0x40 + at);
    return hash;
}

// A short run on `track`, finished at `units` (none: it did not finish).
inline game::race::Replay run_on(std::string track, const game::race::TrackHash& hash,
                                 std::optional<std::uint64_t> units) {
    game::race::Replay replay;
    replay.build = "0123456789ab";
    replay.track = std::move(track);
    replay.track_hash = hash;
    replay.car = "gt_v10";
    replay.driver = "Ilse Varga";
    for (int i = 0; i < 40; ++i) {
        replay.inputs.push_back(game::wire::WireInput{{static_cast<std::uint8_t>(i), 0, 200, 0, 0, 0, 0}});
    }
    if (units) {
        replay.finish_tick = 39;
        replay.finish = game::race::RaceTime{*units};
    }
    return replay;
}

}  // namespace client::content_tests
