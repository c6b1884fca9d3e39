#pragma once
// The DDS container: a 4-byte magic "DDS ", a 124-byte header, a 20-byte
// extension header when the pixel format's code is DX10, then the texels.
// Only the legacy formats the engine draws are accepted (DXT1, DXT3, DXT5,
// A8R8G8B8, R8G8B8, G16R16, A8L8, L8, L16, A8); the texels are taken over as
// stored, except that a cube's faces are regrouped level by level.
//
// A file is outside input: the level count is trusted only as far as the
// dimensions go (levels end at the first with a dimension of 0) and the
// texels must cover every level kept; later bytes are dropped.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvane-texture/kind.hpp"

namespace kelvane_texture::dds {

inline constexpr std::uint32_t header_size = 124;
inline constexpr std::uint32_t extension_size = 20;

// Header flags and caps2 bits.
inline constexpr std::uint32_t flag_mip_count = 0x20000;
inline constexpr std::uint32_t flag_depth = 0x800000;
inline constexpr std::uint32_t caps2_cube_map = 0x200;
inline constexpr std::uint32_t caps2_volume = 0x200000;

struct PixelFormat {
    std::uint32_t size = 32;
    std::uint32_t flags = 0;
    std::uint32_t four_cc = 0;
    std::uint32_t rgb_bit_count = 0;
    std::uint32_t r_mask = 0;
    std::uint32_t g_mask = 0;
    std::uint32_t b_mask = 0;
    std::uint32_t a_mask = 0;
};

struct Header {
    std::uint32_t flags = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint32_t depth = 0;      // valid with flag_depth
    std::uint32_t mip_count = 0;  // valid with flag_mip_count
    PixelFormat pixel_format;
    std::uint32_t caps2 = 0;
};

// Whether the data opens with the magic "DDS ".
bool has_magic(std::span<const std::uint8_t> data);

// The pixel kind of an accepted format; none for every other one.
std::optional<TexturePixelKind> classify(const PixelFormat& format);

struct Parsed {
    Header header;
    bool has_extension = false;
    std::span<const std::uint8_t> data;  // every byte after the headers
};

// The headers, or a sentence saying why they are not a DDS file's.
std::expected<Parsed, std::string> parse(std::span<const std::uint8_t> file);

// What the texture takes from a DDS file.
struct Image {
    TextureKind kind;
    TexturePixelKind pixel_kind;
    std::uint32_t mip_count = 1;
    std::vector<std::uint8_t> bytes;  // level-major, every level's cube faces together
};

enum class Refusal { UnsupportedFormat, Image };
struct Failure {
    Refusal refusal;
    std::string text;  // the sentence of an Image refusal
};

std::expected<Image, Failure> read(std::span<const std::uint8_t> file);

inline constexpr std::uint32_t four_cc(const char (&code)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[0])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[3])) << 24;
}

}  // namespace kelvane_texture::dds
