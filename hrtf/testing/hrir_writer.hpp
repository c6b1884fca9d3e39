#pragma once
// Writes "hrir" files for tests and benchmarks. The game never writes them,
// so this stays out of the library: it only has to make what the reader
// reads, and whatever header a test wants to lie with.

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "hrtf/sphere.hpp"

namespace hrtf::testing {

struct HrirFile {
    std::uint32_t magic = 0x52495248;  // "HRIR" read little-endian
    std::uint32_t sample_rate = 44'100;
    std::uint32_t length = 0;
    std::vector<std::uint32_t> indices;
    std::vector<HrirPoint> points;
    // When set, written in place of the real counts.
    std::optional<std::uint32_t> point_count;
    std::optional<std::uint32_t> index_count;
};

inline void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void put_f32(std::vector<std::uint8_t>& out, float v) {
    put_u32(out, std::bit_cast<std::uint32_t>(v));
}

// The file's bytes; responses are written as they stand, whatever `length` says.
inline std::vector<std::uint8_t> write_hrir(const HrirFile& file) {
    std::vector<std::uint8_t> out;
    put_u32(out, file.magic);
    put_u32(out, file.sample_rate);
    put_u32(out, file.length);
    put_u32(out, file.point_count.value_or(static_cast<std::uint32_t>(file.points.size())));
    put_u32(out, file.index_count.value_or(static_cast<std::uint32_t>(file.indices.size())));
    for (std::uint32_t index : file.indices) put_u32(out, index);
    for (const HrirPoint& point : file.points) {
        for (float c : point.position) put_f32(out, c);
        for (float s : point.first_response) put_f32(out, s);
        for (float s : point.second_response) put_f32(out, s);
    }
    return out;
}

// A point whose responses are `length` samples of simple, distinct values.
inline HrirPoint ramp_point(std::uint32_t index, std::uint32_t length) {
    HrirPoint point;
    point.position = {static_cast<float>(index), 0.5f * static_cast<float>(index), -1.0f};
    for (std::uint32_t i = 0; i < length; ++i) {
        point.first_response.push_back(0.25f * static_cast<float>(i + 1) + static_cast<float>(index));
        point.second_response.push_back(-0.125f * static_cast<float>(i + 1) - static_cast<float>(index));
    }
    return point;
}

}  // namespace hrtf::testing
