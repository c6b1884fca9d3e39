#include "hrtf/sphere.hpp"

#include <bit>
#include <string_view>

namespace hrtf {

namespace {

constexpr std::string_view magic = "HRIR";
constexpr std::uint64_t header_bytes = 20;

std::uint32_t u32_le(const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

std::expected<std::uint32_t, IoError> read_u32(ByteReader& reader) {
    std::array<std::uint8_t, 4> b{};
    if (auto read = reader.read_exact(b); !read) return std::unexpected(std::move(read.error()));
    return u32_le(b.data());
}

std::expected<float, IoError> read_f32(ByteReader& reader) {
    auto bits = read_u32(reader);
    if (!bits) return std::unexpected(std::move(bits.error()));
    return std::bit_cast<float>(*bits);
}

// The bytes a file with these counts needs, or nothing when that passes 64
// bits (no source is that long).
std::optional<std::uint64_t> bytes_needed(std::uint32_t length, std::uint32_t point_count,
                                          std::uint32_t index_count) {
    // 12 + 8 * length < 2^36 and 4 * index_count < 2^34: only the product
    // with the point count can overflow.
    const std::uint64_t per_point = 12 + 8 * std::uint64_t{length};
    std::uint64_t points = 0;
    if (__builtin_mul_overflow(per_point, std::uint64_t{point_count}, &points)) return std::nullopt;
    std::uint64_t total = 0;
    if (__builtin_add_overflow(header_bytes + 4 * std::uint64_t{index_count}, points, &total)) {
        return std::nullopt;
    }
    return total;
}

}  // namespace

std::expected<std::vector<Face>, IoError> read_faces(ByteReader& reader, std::uint32_t index_count) {
    std::vector<Face> faces;
    faces.reserve(index_count / 3);
    for (std::uint32_t i = 0; i + 3 <= index_count; i += 3) {
        Face face;
        for (std::size_t& index : face.indices) {
            auto value = read_u32(reader);
            if (!value) return std::unexpected(std::move(value.error()));
            index = *value;
        }
        faces.push_back(face);
    }
    return faces;
}

std::expected<std::vector<float>, IoError> read_hrir(ByteReader& reader, std::uint32_t length) {
    std::vector<std::uint8_t> bytes(std::size_t{length} * 4);
    if (auto read = reader.read_exact(bytes); !read) return std::unexpected(std::move(read.error()));
    std::vector<float> response(length);
    for (std::size_t i = 0; i < response.size(); ++i) {
        response[i] = std::bit_cast<float>(u32_le(bytes.data() + 4 * i));
    }
    return response;
}

std::vector<float> resample_hrir(std::vector<float> response, const std::optional<Resampler>& resampler) {
    if (!resampler) return response;
    return resampler->process(response);
}

std::expected<HrirSphere, HrtfError> read_sphere(ByteReader& reader) {
    std::array<std::uint8_t, 4> head{};
    if (auto read = reader.read_exact(head); !read) return std::unexpected(std::move(read.error()));
    if (!std::equal(magic.begin(), magic.end(), head.begin()))
        return std::unexpected(errors::InvalidFileFormat{});

    std::array<std::uint32_t, 4> counts{};
    for (std::uint32_t& count : counts) {
        auto value = read_u32(reader);
        if (!value) return std::unexpected(std::move(value.error()));
        count = *value;
    }
    const auto [sample_rate, length, point_count, index_count] = counts;
    if (length == 0) return std::unexpected(errors::InvalidLength{0});
    if (index_count % 3 != 0) return std::unexpected(errors::InvalidFileFormat{});
    if (sample_rate < min_sample_rate || sample_rate > max_sample_rate) {
        return std::unexpected(errors::InvalidFileFormat{});
    }

    // Every count against the bytes really there, before any allocation.
    auto available = reader.byte_len();
    if (!available) return std::unexpected(std::move(available.error()));
    const auto needed = bytes_needed(length, point_count, index_count);
    if (!needed || *needed > *available) return std::unexpected(IoError::unexpected_eof());

    auto faces = read_faces(reader, index_count);
    if (!faces) return std::unexpected(std::move(faces.error()));
    for (const Face& face : *faces) {
        for (std::size_t index : face.indices) {
            if (index >= point_count) return std::unexpected(errors::InvalidFileFormat{});
        }
    }

    std::optional<Resampler> resampler;
    if (sample_rate != engine_sample_rate) resampler.emplace(sample_rate);

    HrirSphere sphere;
    sphere.faces = std::move(*faces);
    sphere.length = resampler ? resampler->output_length(length) : length;
    sphere.points.reserve(point_count);
    for (std::uint32_t p = 0; p < point_count; ++p) {
        HrirPoint point;
        for (float& coordinate : point.position) {
            auto value = read_f32(reader);
            if (!value) return std::unexpected(std::move(value.error()));
            coordinate = *value;
        }
        auto first = read_hrir(reader, length);
        if (!first) return std::unexpected(std::move(first.error()));
        point.first_response = resample_hrir(std::move(*first), resampler);
        auto second = read_hrir(reader, length);
        if (!second) return std::unexpected(std::move(second.error()));
        point.second_response = resample_hrir(std::move(*second), resampler);
        sphere.points.push_back(std::move(point));
    }
    return sphere;
}

}  // namespace hrtf
