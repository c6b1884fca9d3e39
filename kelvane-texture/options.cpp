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

namespace ron = kelvane_core::ron;

namespace {

template <class E, std::size_t N>
ron::Result<void> read_enum(ron::Reader& reader, std::string_view enum_name,
                            const std::array<std::string_view, N>& names, E& out) {
    return ron::then(reader.read_variant(enum_name, names), [&](std::size_t v) { out = static_cast<E>(v); });
}

}  // namespace

ron::Result<TextureImportOptions> TextureImportOptions::read_ron(ron::Reader& reader) {
    static constexpr ron::FieldSpec fields[] = {{"minification_filter", true},
                                                {"magnification_filter", true},
                                                {"s_wrap_mode", true},
                                                {"t_wrap_mode", true},
                                                {"r_wrap_mode", true},
                                                {"anisotropy", true},
                                                {"compression", true},
                                                {"mip_filter", true},
                                                {"flip_green_channel", true},
                                                {"base_level", true},
                                                {"max_level", true},
                                                {"min_lod", true},
                                                {"max_lod", true},
                                                {"lod_bias", true}};
    TextureImportOptions out;
    out.anisotropy = 0.0f;  // an options file without the entry asks for none
    auto read = reader.read_struct(type_name, fields, [&](std::size_t field) -> ron::Result<void> {
        switch (field) {
            case 0:
                return read_enum(reader, "TextureMinificationFilter", minification_filter_names,
                                 out.minification_filter);
            case 1:
                return read_enum(reader, "TextureMagnificationFilter", magnification_filter_names,
                                 out.magnification_filter);
            case 2:
                return read_enum(reader, "TextureWrapMode", wrap_mode_names, out.s_wrap_mode);
            case 3:
                return read_enum(reader, "TextureWrapMode", wrap_mode_names, out.t_wrap_mode);
            case 4:
                return read_enum(reader, "TextureWrapMode", wrap_mode_names, out.r_wrap_mode);
            case 5:
                return ron::then(reader.read_f32(), [&](float v) { out.anisotropy = v; });
            case 6:
                return read_enum(reader, "CompressionOptions", compression_names, out.compression);
            case 7:
                return read_enum(reader, "MipFilter", mip_filter_names, out.mip_filter);
            case 8:
                return ron::then(reader.read_bool(), [&](bool v) { out.flip_green_channel = v; });
            case 9:
                return ron::then(reader.read_unsigned(), [&](std::uint64_t v) { out.base_level = v; });
            case 10:
                return ron::then(reader.read_unsigned(), [&](std::uint64_t v) { out.max_level = v; });
            case 11:
                return ron::then(reader.read_f32(), [&](float v) { out.min_lod = v; });
            case 12:
                return ron::then(reader.read_f32(), [&](float v) { out.max_lod = v; });
            default:
                return ron::then(reader.read_f32(), [&](float v) { out.lod_bias = v; });
        }
    });
    if (!read) return std::unexpected(read.error());
    return out;
}

ron::Result<void> TextureImportOptions::write_ron(ron::Writer& writer) const {
    if (auto r = writer.begin_struct(); !r) return r;
    auto identifier = [&](std::string_view name, std::string_view value) {
        writer.field(name);
        writer.identifier(value);
        writer.end_value();
    };
    auto number = [&](std::string_view name, float value) {
        writer.field(name);
        writer.f32(value);
        writer.end_value();
    };
    identifier("minification_filter", name_of(minification_filter));
    identifier("magnification_filter", name_of(magnification_filter));
    identifier("s_wrap_mode", name_of(s_wrap_mode));
    identifier("t_wrap_mode", name_of(t_wrap_mode));
    identifier("r_wrap_mode", name_of(r_wrap_mode));
    number("anisotropy", anisotropy);
    identifier("compression", name_of(compression));
    identifier("mip_filter", name_of(mip_filter));
    writer.field("flip_green_channel");
    writer.boolean(flip_green_channel);
    writer.end_value();
    writer.field("base_level");
    writer.unsigned_number(base_level);
    writer.end_value();
    writer.field("max_level");
    writer.unsigned_number(max_level);
    writer.end_value();
    number("min_lod", min_lod);
    number("max_lod", max_lod);
    number("lod_bias", lod_bias);
    writer.end_struct();
    return {};
}

}  // namespace kelvane_texture
