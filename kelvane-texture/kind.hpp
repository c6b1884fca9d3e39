#pragma once
// What a texture is made of, apart from its bytes: its shape (`TextureKind`),
// the format of its texels (`TexturePixelKind`, 27 kinds, 6 of them 4 × 4
// blocks), its filters and wrap modes, and the byte size of a mip level.
//
// The numeric value of every enumeration is the id the saved record stores
// (and the renderer maps to its own constants); never reorder them.
//
// Sizes are exact and checked: a level or a chain whose byte count does not
// fit gives none instead of a wrapped number. Readers of outside sizes (saved
// records, DDS headers) go through these functions before they index texels.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kelvane-core/reflect/reflect.hpp"

namespace kelvane_texture {

enum class TexturePixelKind : std::uint32_t {
    R8 = 0,
    RGB8 = 1,
    RGBA8 = 2,
    RG8 = 3,
    R16 = 4,
    RG16 = 5,
    BGR8 = 6,
    BGRA8 = 7,
    RGB16 = 8,
    RGBA16 = 9,
    DXT1RGB = 10,
    DXT1RGBA = 11,
    DXT3RGBA = 12,
    DXT5RGBA = 13,
    R8RGTC = 14,
    RG8RGTC = 15,
    RGB32F = 16,
    RGBA32F = 17,
    Luminance8 = 18,
    LuminanceAlpha8 = 19,
    Luminance16 = 20,
    LuminanceAlpha16 = 21,
    RGB16F = 22,
    R32F = 23,
    R16F = 24,
    SRGBA8 = 25,
    SRGB8 = 26,
};
inline constexpr std::uint32_t pixel_kind_count = 27;

enum class TextureMinificationFilter : std::uint32_t {
    Nearest = 0,
    NearestMipMapNearest = 1,
    NearestMipMapLinear = 2,
    Linear = 3,
    LinearMipMapNearest = 4,
    LinearMipMapLinear = 5,
};
inline constexpr std::uint32_t minification_filter_count = 6;

enum class TextureMagnificationFilter : std::uint32_t {
    Nearest = 0,
    Linear = 1,
};
inline constexpr std::uint32_t magnification_filter_count = 2;

enum class TextureWrapMode : std::uint32_t {
    Repeat = 0,
    ClampToEdge = 1,
    ClampToBorder = 2,
    MirroredRepeat = 3,
    MirrorClampToEdge = 4,
};
inline constexpr std::uint32_t wrap_mode_count = 5;

// Variant names by id, as debug texts and options files write them.
inline constexpr std::array<std::string_view, pixel_kind_count> pixel_kind_names = {
    "R8",          "RGB8",
    "RGBA8",       "RG8",
    "R16",         "RG16",
    "BGR8",        "BGRA8",
    "RGB16",       "RGBA16",
    "DXT1RGB",     "DXT1RGBA",
    "DXT3RGBA",    "DXT5RGBA",
    "R8RGTC",      "RG8RGTC",
    "RGB32F",      "RGBA32F",
    "Luminance8",  "LuminanceAlpha8",
    "Luminance16", "LuminanceAlpha16",
    "RGB16F",      "R32F",
    "R16F",        "SRGBA8",
    "SRGB8"};
inline constexpr std::array<std::string_view, minification_filter_count> minification_filter_names = {
    "Nearest", "NearestMipMapNearest", "NearestMipMapLinear",
    "Linear",  "LinearMipMapNearest",  "LinearMipMapLinear"};
inline constexpr std::array<std::string_view, magnification_filter_count> magnification_filter_names = {
    "Nearest", "Linear"};
inline constexpr std::array<std::string_view, wrap_mode_count> wrap_mode_names = {
    "Repeat", "ClampToEdge", "ClampToBorder", "MirroredRepeat", "MirrorClampToEdge"};

std::string_view name_of(TexturePixelKind kind);
std::string_view name_of(TextureMinificationFilter filter);
std::string_view name_of(TextureMagnificationFilter filter);
std::string_view name_of(TextureWrapMode mode);

// Debug texts: the variant's name.
inline std::string debug_text(TexturePixelKind kind) {
    return std::string(name_of(kind));
}
inline std::string debug_text(TextureMinificationFilter filter) {
    return std::string(name_of(filter));
}
inline std::string debug_text(TextureMagnificationFilter filter) {
    return std::string(name_of(filter));
}
inline std::string debug_text(TextureWrapMode mode) {
    return std::string(name_of(mode));
}

// The six block formats (ids 10 to 15) hold 4 × 4 texels per block.
bool is_compressed(TexturePixelKind kind);
// Bytes per texel of a plain kind; none for a block kind.
std::optional<std::uint32_t> texel_size(TexturePixelKind kind);
// Bytes per 4 × 4 block of a block kind (8 or 16); none for a plain kind.
std::optional<std::uint32_t> block_size(TexturePixelKind kind);

KELVANE_REFLECT_OPAQUE(TexturePixelKind, "kelvane_texture::TexturePixelKind", "kelvane-texture",
                       type_doc(" Texture kind defines pixel format of texture."))
KELVANE_REFLECT_OPAQUE(
    TextureMinificationFilter, "kelvane_texture::TextureMinificationFilter", "kelvane-texture",
    type_doc(" The texture minifying function is used whenever the pixel being textured maps "
             "to an area greater than one texture element."))
KELVANE_REFLECT_OPAQUE(
    TextureMagnificationFilter, "kelvane_texture::TextureMagnificationFilter", "kelvane-texture",
    type_doc(" The texture magnification function is used when the pixel being textured maps "
             "to an area less than or equal to one texture element."))
KELVANE_REFLECT_OPAQUE(TextureWrapMode, "kelvane_texture::TextureWrapMode", "kelvane-texture",
                       type_doc(" Defines a law of texture coordinate modification."))

// The shapes of a texture, each with its dimensions in texels. Saved ids:
// Line 0, Rectangle 1, Cube 2, Volume 3.
namespace texture_kind {
struct Line {
    std::uint32_t length = 0;
    friend bool operator==(const Line&, const Line&) = default;
};
struct Rectangle {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const Rectangle&, const Rectangle&) = default;
};
// Six square faces: +X, −X, +Y, −Y, +Z, −Z.
struct Cube {
    std::uint32_t size = 0;
    friend bool operator==(const Cube&, const Cube&) = default;
};
struct Volume {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t depth = 0;
    friend bool operator==(const Volume&, const Volume&) = default;
};
}  // namespace texture_kind

struct TextureKind
    : std::variant<texture_kind::Line, texture_kind::Rectangle, texture_kind::Cube, texture_kind::Volume> {
    using variant::variant;
    // An empty 0 × 0 rectangle.
    TextureKind() : variant(texture_kind::Rectangle{}) {}
};

// "Volume { width: 8, height: 8, depth: 4 }"
std::string debug_text(const TextureKind& kind);

KELVANE_REFLECT_ENUM(
    TextureKind, "kelvane_texture::TextureKind", "kelvane-texture", type_doc(" Texture kind."),
    KELVANE_CASE(Line, texture_kind::Line, KELVANE_FIELD(length, doc(" Length of the texture."))),
    KELVANE_CASE(Rectangle, texture_kind::Rectangle, KELVANE_FIELD(width, doc(" Width of the texture.")),
                 KELVANE_FIELD(height, doc(" Height of the texture."))),
    KELVANE_CASE(Cube, texture_kind::Cube, KELVANE_FIELD(size, doc(" Width and height of the cube face."))),
    KELVANE_CASE(Volume, texture_kind::Volume, KELVANE_FIELD(width, doc(" Width of the volume.")),
                 KELVANE_FIELD(height, doc(" Height of the volume.")),
                 KELVANE_FIELD(depth, doc(" Depth of the volume."))))

// The next mip level's shape: every dimension shifted right by one bit.
TextureKind next_mip_level(const TextureKind& kind);
// Whether every dimension is 0: such a level holds no bytes.
bool is_empty(const TextureKind& kind);

// The byte size of one level of these dimensions: texels times texel size,
// or for block kinds blocks (every dimension rounded up to a multiple of 4,
// a volume's depth too) times block size. None when it does not fit in 32
// bits.
std::optional<std::uint32_t> bytes_in_mip_level(const TextureKind& kind, TexturePixelKind pixel_kind);
// The same in 64 bits: none only past 2^64.
std::optional<std::uint64_t> bytes_in_mip_level_wide(const TextureKind& kind, TexturePixelKind pixel_kind);
// The bytes of `mip_count` levels from `kind` down, each level shrunk from
// the one before; levels past the point where every dimension is 0 add
// nothing. Levels are sized in 64 bits (a level over 32 bits still counts);
// none when the sum does not fit in 64 bits.
std::optional<std::uint64_t> mip_chain_bytes(const TextureKind& kind, TexturePixelKind pixel_kind,
                                             std::uint32_t mip_count);

}  // namespace kelvane_texture
