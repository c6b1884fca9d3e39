#include "kelvane-texture/options.hpp"

#include <fmt/format.h>

#include "common/text.hpp"

namespace kelvane_texture {

std::string_view name_of(MipFilter filter) {
    const auto id = static_cast<std::size_t>(filter);
    return id < mip_filter_names.size() ? mip_filter_names[id] : std::string_view("Unknown");
}

std::string_view name_of(CompressionOptions compression) {
    const auto id = static_cast<std::size_t>(compression);
    return id < compression_names.size() ? compression_names[id] : std::string_view("Unknown");
}

std::string debug_text(const TextureImportOptions& o) {
    return fmt::format(
        "TextureImportOptions {{ minification_filter: {}, magnification_filter: {}, s_wrap_mode: {}, "
        "t_wrap_mode: {}, r_wrap_mode: {}, anisotropy: {}, compression: {}, mip_filter: {}, "
        "flip_green_channel: {}, base_level: {}, max_level: {}, min_lod: {}, max_lod: {}, lod_bias: {} }}",
        name_of(o.minification_filter), name_of(o.magnification_filter), name_of(o.s_wrap_mode),
        name_of(o.t_wrap_mode), name_of(o.r_wrap_mode), common::debug_f32(o.anisotropy),
        name_of(o.compression), name_of(o.mip_filter), o.flip_green_channel, o.base_level, o.max_level,
        common::debug_f32(o.min_lod), common::debug_f32(o.max_lod), common::debug_f32(o.lod_bias));
}

}  // namespace kelvane_texture
