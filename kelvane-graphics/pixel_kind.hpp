#pragma once
// The GPU pixel formats and the byte size of an image of each.
//
// What callers may rely on:
// - `PixelKind`'s 36 variants keep their order (the OpenGL tables follow it).
// - Image sizes: n pixels of 1 to 16 bytes each, or, for block-compressed
//   kinds, b blocks of 4 texels per dimension (a partial block counts whole)
//   of 8 or 16 bytes. The plain functions stop the program when the size
//   does not fit 64 bits; the checked ones give none instead, for sizes that
//   come from files.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvane_graphics {

enum class PixelKind : std::uint32_t {
    R32F,
    R32UI,
    R16F,
    D32F,
    D16,
    D24S8,
    RGBA8,
    SRGBA8,
    RGB8,
    SRGB8,
    BGRA8,
    BGR8,
    RG8,
    LuminanceAlpha8,
    LuminanceAlpha16,
    RG16,
    RG16F,
    R8,
    Luminance8,
    Luminance16,
    R8UI,
    R16,
    RGB16,
    RGBA16,
    DXT1RGB,
    DXT1RGBA,
    DXT3RGBA,
    DXT5RGBA,
    RGB32F,
    RGBA32F,
    RGB16F,
    RGBA16F,
    R8RGTC,
    RG8RGTC,
    R11G11B10F,
    RGB10A2,
};

inline constexpr std::size_t pixel_kind_count = 36;

inline constexpr std::array<std::string_view, pixel_kind_count> pixel_kind_names{"R32F",
                                                                                 "R32UI",
                                                                                 "R16F",
                                                                                 "D32F",
                                                                                 "D16",
                                                                                 "D24S8",
                                                                                 "RGBA8",
                                                                                 "SRGBA8",
                                                                                 "RGB8",
                                                                                 "SRGB8",
                                                                                 "BGRA8",
                                                                                 "BGR8",
                                                                                 "RG8",
                                                                                 "LuminanceAlpha8",
                                                                                 "LuminanceAlpha16",
                                                                                 "RG16",
                                                                                 "RG16F",
                                                                                 "R8",
                                                                                 "Luminance8",
                                                                                 "Luminance16",
                                                                                 "R8UI",
                                                                                 "R16",
                                                                                 "RGB16",
                                                                                 "RGBA16",
                                                                                 "DXT1RGB",
                                                                                 "DXT1RGBA",
                                                                                 "DXT3RGBA",
                                                                                 "DXT5RGBA",
                                                                                 "RGB32F",
                                                                                 "RGBA32F",
                                                                                 "RGB16F",
                                                                                 "RGBA16F",
                                                                                 "R8RGTC",
                                                                                 "RG8RGTC",
                                                                                 "R11G11B10F",
                                                                                 "RGB10A2"};

// The variant's name ("RGBA8").
std::string_view debug_text(PixelKind kind);

// The block-compressed kinds: DXT1, DXT3, DXT5 and RGTC.
bool is_compressed(PixelKind kind);

// Bytes per pixel of an uncompressed kind; for a compressed one, bytes per
// block of 4 × 4 texels.
std::size_t pixel_kind_unit_bytes(PixelKind kind);

std::size_t image_1d_size_bytes(PixelKind kind, std::size_t length);
std::size_t image_2d_size_bytes(PixelKind kind, std::size_t width, std::size_t height);
std::size_t image_3d_size_bytes(PixelKind kind, std::size_t width, std::size_t height, std::size_t depth);

std::optional<std::size_t> checked_image_1d_size_bytes(PixelKind kind, std::size_t length);
std::optional<std::size_t> checked_image_2d_size_bytes(PixelKind kind, std::size_t width, std::size_t height);
std::optional<std::size_t> checked_image_3d_size_bytes(PixelKind kind, std::size_t width, std::size_t height,
                                                       std::size_t depth);

}  // namespace kelvane_graphics
