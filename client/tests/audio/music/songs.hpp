#pragma once
// Songs for the music's tests, made by sox at test time in a private
// folder: tones, kicks and files that are no song, as bytes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "client/audio/music/song_stream.hpp"
#include "common/log.hpp"

namespace client::audio::music::testing {

class SongFolder {
public:
    SongFolder() {
        dir_ = std::filesystem::temp_directory_path() /
               fmt::format("velarkin_music_{}_{}", ::testing::UnitTest::GetInstance()->random_seed(),
                           reinterpret_cast<std::uintptr_t>(this));
        std::filesystem::create_directories(dir_);
    }
    ~SongFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::filesystem::path& dir() const { return dir_; }

    // sox -n [format] <name> synth…: the bytes of the file it made.
    std::vector<std::uint8_t> make(std::string_view name, std::string_view format, std::string_view effects) {
        const auto path = dir_ / name;
        const std::string command =
            fmt::format("sox -R -V1 -n {} '{}' {} 2>&1", format, path.string(), effects);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return read(path);
    }
    static std::vector<std::uint8_t> read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path dir_;
};

inline SongStream open_song(std::vector<std::uint8_t> bytes) {
    auto s = SongStream::open(std::move(bytes));
    if (!s) ADD_FAILURE() << s.error().message;
    return std::move(*s);
}

// Every frame of a stream at its step, in blocks, until it ends.
inline std::vector<Stereo> drain(SongStream& s, std::size_t block = 512) {
    std::vector<Stereo> all, part(block);
    for (int guard = 0; guard < 100000; ++guard) {
        const bool more = s.fill(part);
        all.insert(all.end(), part.begin(), part.end());
        if (!more) break;
    }
    return all;
}

// The log lines written while it lives.
class LogLines {
public:
    LogLines() { common::log::set_test_sink(&LogLines::take, this); }
    ~LogLines() { common::log::set_test_sink(nullptr, nullptr); }
    std::vector<std::string> lines_now() const {
        const std::lock_guard lock(mutex_);
        return lines;
    }
    std::size_t count(std::string_view start) const {
        const std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (const auto& l : lines) n += l.starts_with(start) ? 1 : 0;
        return n;
    }

private:
    static void take(std::string_view, common::log::Level, std::string_view message, void* user) {
        auto& self = *static_cast<LogLines*>(user);
        const std::lock_guard lock(self.mutex_);
        self.lines.emplace_back(message);
    }
    mutable std::mutex mutex_;
    std::vector<std::string> lines;
};

}  // namespace client::audio::music::testing
