#pragma once
// How a picture file becomes a texture: its sampler settings, how its mip
// levels are made and whether they are block-compressed. The options of a
// texture file live in the file beside it with ".options" appended to its
// name (data/ui/logo.png.options), in RON:
//
//   (
//       minification_filter: Linear,
//       anisotropy: 8.0,
//   )
//
// A default-made record holds the defaults below. An entry an options file
// leaves out takes the same value, except `anisotropy`, which then reads 0.0.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/ron/ron.hpp"
#include "kelvane-texture/kind.hpp"

namespace kelvane_texture {

// The resampling filter each smaller mip level is made with.
enum class MipFilter : std::uint8_t {
    Nearest = 0,
    Bilinear = 1,
    Hamming = 2,
    CatmullRom = 3,
    Lanczos = 4,
};
inline constexpr std::array<std::string_view, 5> mip_filter_names = {"Nearest", "Bilinear", "Hamming",
                                                                     "CatmullRom", "Lanczos"};

// Whether and how imported levels are block-compressed.
enum class CompressionOptions : std::uint32_t {
    NoCompression = 0,
    Speed = 1,
    Quality = 2,
};
inline constexpr std::array<std::string_view, 3> compression_names = {"NoCompression", "Speed", "Quality"};

std::string_view name_of(MipFilter filter);
std::string_view name_of(CompressionOptions compression);
inline std::string debug_text(MipFilter filter) {
    return std::string(name_of(filter));
}
inline std::string debug_text(CompressionOptions compression) {
    return std::string(name_of(compression));
}

KELVANE_REFLECT_OPAQUE(MipFilter, "kelvane_texture::MipFilter", "kelvane-texture",
                       type_doc(" A filter for mip-map generation."))
KELVANE_REFLECT_OPAQUE(
    CompressionOptions, "kelvane_texture::CompressionOptions", "kelvane-texture",
    type_doc(" Texture compression options.\n\n # Notes\n\n Try to avoid using compression for "
             "normal maps, normals maps usually has smooth gradients, but compression "
             "algorithms used by Kelvane cannot preserve good quality of such gradients."))

struct TextureImportOptions {
    TextureMinificationFilter minification_filter = TextureMinificationFilter::LinearMipMapLinear;
    TextureMagnificationFilter magnification_filter = TextureMagnificationFilter::Linear;
    TextureWrapMode s_wrap_mode = TextureWrapMode::Repeat;
    TextureWrapMode t_wrap_mode = TextureWrapMode::Repeat;
    TextureWrapMode r_wrap_mode = TextureWrapMode::Repeat;
    float anisotropy = 16.0f;
    CompressionOptions compression = CompressionOptions::NoCompression;
    MipFilter mip_filter = MipFilter::Bilinear;
    bool flip_green_channel = false;
    std::size_t base_level = 0;
    std::size_t max_level = 1000;
    float min_lod = -1000.0f;
    float max_lod = 1000.0f;
    float lod_bias = 0.0f;

    // The name an options file may give before "(".
    static constexpr std::string_view type_name = "TextureImportOptions";
    // Reads the record; fields the text leaves out take their defaults,
    // except anisotropy, which then reads 0.0.
    static kelvane_core::ron::Result<TextureImportOptions> read_ron(kelvane_core::ron::Reader& reader);
    // The 14 fields in their order, in the pretty layout.
    kelvane_core::ron::Result<void> write_ron(kelvane_core::ron::Writer& writer) const;

    friend bool operator==(const TextureImportOptions&, const TextureImportOptions&) = default;
};

// "TextureImportOptions { minification_filter: LinearMipMapLinear, ... }"
std::string debug_text(const TextureImportOptions& options);

KELVANE_REFLECT(TextureImportOptions, "kelvane_texture::TextureImportOptions", "kelvane-texture",
                type_doc(" Allows you to define a set of parameters for a texture resource.\n"
                         "\n"
                         " # Details\n"
                         "\n"
                         " Usually the content of this structure is stored in a separate file with .options "
                         "extension. Typical content of a settings file should look like this:\n"
                         "\n"
                         " ```text\n"
                         " (\n"
                         "     minification_filter: Linear,\n"
                         "     magnification_filter: Linear,\n"
                         "     s_wrap_mode: Repeat,\n"
                         "     t_wrap_mode: ClampToEdge,\n"
                         "     anisotropy: 8.0,\n"
                         "     compression: NoCompression,\n"
                         " )\n"
                         " ```"),
                KELVANE_FIELD(minification_filter), KELVANE_FIELD(magnification_filter),
                KELVANE_FIELD(s_wrap_mode), KELVANE_FIELD(t_wrap_mode), KELVANE_FIELD(r_wrap_mode),
                KELVANE_FIELD(anisotropy), KELVANE_FIELD(compression), KELVANE_FIELD(mip_filter),
                KELVANE_FIELD(flip_green_channel), KELVANE_FIELD(base_level), KELVANE_FIELD(max_level),
                KELVANE_FIELD(min_lod), KELVANE_FIELD(max_lod), KELVANE_FIELD(lod_bias))

}  // namespace kelvane_texture
