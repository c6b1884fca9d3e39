#pragma once
// A head-related impulse-response sphere: measured directions around a
// listener's head, each with one impulse response per ear, and the triangles
// joining them, read from an "hrir" file.
//
// The file (little-endian, no gaps): the magic "HRIR"; the sample rate (u32,
// Hz); the response length (u32 samples, not 0); the point count (u32); the
// index count (u32, a multiple of 3); the face indices (u32 each, three to a
// face, each below the point count); then the points, each x, y, z (f32) and
// its two responses (length f32 each). Bytes after the last point are ignored.
//
// Reading checks every count against the bytes the source holds before it
// allocates anything, so a hostile file costs at most memory in proportion to
// its size. Responses at another rate than 44,100 Hz are resampled
// (hrtf/resampler.hpp), and `length` is then the resampled length: every
// response of a sphere is exactly `length` samples long.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "hrtf/byte_reader.hpp"
#include "hrtf/error.hpp"
#include "hrtf/resampler.hpp"

namespace hrtf {

// The sample rates a file may name, in Hz.
inline constexpr std::uint32_t min_sample_rate = 8'000;
inline constexpr std::uint32_t max_sample_rate = 384'000;

struct HrirPoint {
    std::vector<float> first_response;
    std::vector<float> second_response;
    std::array<float, 3> position{};  // the direction: x, y, z

    bool operator==(const HrirPoint&) const = default;
};

// Three point indices, each below the sphere's point count.
struct Face {
    std::array<std::size_t, 3> indices{};

    bool operator==(const Face&) const = default;
};

struct HrirSphere {
    std::vector<HrirPoint> points;         // in file order
    std::vector<Face> faces;               // in file order
    std::vector<std::uint8_t> byte_table;  // empty after reading; copied with the sphere
    std::size_t length = 0;                // samples in every response, at 44,100 Hz

    bool operator==(const HrirSphere&) const = default;
};

// Reads `index_count` u32 indices and groups them by three; the count must be
// a multiple of 3 (checked by the caller).
std::expected<std::vector<Face>, IoError> read_faces(ByteReader& reader, std::uint32_t index_count);

// Reads one response of `length` f32 values.
std::expected<std::vector<float>, IoError> read_hrir(ByteReader& reader, std::uint32_t length);

// The response resampled by `resampler`, or unchanged without one.
std::vector<float> resample_hrir(std::vector<float> response, const std::optional<Resampler>& resampler);

// A whole sphere from the start of `reader`.
std::expected<HrirSphere, HrtfError> read_sphere(ByteReader& reader);

}  // namespace hrtf
