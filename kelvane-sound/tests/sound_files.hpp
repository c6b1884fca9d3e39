#pragma once
// Sound files written at run time by libsndfile, for the tests: whatever
// format it writes (WAV with any encoding, Ogg Vorbis, FLAC, MP3), from
// float samples or from 16-bit values, as bytes.

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace kelvane_sound::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::filesystem::path scratch_path(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("kelvane-sound-" + std::to_string(::getpid()) + "-" + name);
}

// Writes interleaved samples in the format; empty bytes when libsndfile
// refuses it.
template <class Sample>
Bytes write_sound(int format, int channels, int rate, const std::vector<Sample>& samples) {
    const auto path = scratch_path("write.tmp");
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) return {};
    // In pieces: libsndfile's Vorbis encoder fails on one very large write.
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    for (std::size_t at = 0; at < frames; at += 4096) {
        const auto count = static_cast<sf_count_t>(std::min<std::size_t>(4096, frames - at));
        const Sample* from = samples.data() + at * static_cast<std::size_t>(channels);
        if constexpr (std::is_same_v<Sample, short>) {
            sf_writef_short(file, from, count);
        } else {
            sf_writef_float(file, from, count);
        }
    }
    sf_close(file);
    auto bytes = read_bytes(path);
    std::filesystem::remove(path);
    return bytes;
}

// `frames` frames of a 441 Hz sine at half scale, the same on every channel
// but for a small per-channel offset, interleaved.
inline std::vector<float> sine(std::size_t frames, int channels, int rate = 44'100) {
    std::vector<float> out;
    out.reserve(frames * static_cast<std::size_t>(channels));
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate;
        for (int c = 0; c < channels; ++c) {
            out.push_back(static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 441.0 * t + c * 0.5)));
        }
    }
    return out;
}

inline Bytes wav16(const std::vector<short>& samples, int channels, int rate = 44'100) {
    return write_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, rate, samples);
}

inline Bytes ogg(std::size_t frames, int channels, int rate = 44'100) {
    return write_sound(SF_FORMAT_OGG | SF_FORMAT_VORBIS, channels, rate, sine(frames, channels, rate));
}

// The byte offsets of every Ogg page ("OggS" capture pattern) in order.
inline std::vector<std::size_t> ogg_pages(const Bytes& bytes) {
    std::vector<std::size_t> pages;
    for (std::size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (bytes[i] == 'O' && bytes[i + 1] == 'g' && bytes[i + 2] == 'g' && bytes[i + 3] == 'S') pages.push_back(i);
    }
    return pages;
}

}  // namespace kelvane_sound::testing
