#include "kelvane-texture/dds.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace kelvane_texture::dds {

namespace {

constexpr std::uint32_t pf_alpha_pixels = 0x1;
constexpr std::uint32_t pf_alpha = 0x2;
constexpr std::uint32_t pf_four_cc = 0x4;
constexpr std::uint32_t pf_rgb = 0x40;
constexpr std::uint32_t pf_luminance = 0x20000;

// The highest values the extension header's fields may hold.
constexpr std::uint32_t last_dxgi_format = 132;
constexpr std::uint32_t last_resource_dimension = 4;
constexpr std::uint32_t last_alpha_mode = 4;

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Levels whose every dimension is at least 1, from the top one down.
std::uint32_t levels_with_texels(TextureKind kind) {
    std::uint32_t levels = 0;
    auto all_positive = [](const TextureKind& k) {
        return std::visit(
            [](const auto& v) {
                using K = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<K, texture_kind::Line>)
                    return v.length >= 1;
                else if constexpr (std::is_same_v<K, texture_kind::Rectangle>)
                    return v.width >= 1 && v.height >= 1;
                else if constexpr (std::is_same_v<K, texture_kind::Cube>)
                    return v.size >= 1;
                else
                    return v.width >= 1 && v.height >= 1 && v.depth >= 1;
            },
            static_cast<const TextureKind::variant&>(k));
    };
    while (all_positive(kind)) {
        ++levels;
        kind = next_mip_level(kind);
    }
    return levels;
}

Failure image_failure(std::string text) {
    return Failure{Refusal::Image, std::move(text)};
}

}  // namespace

bool has_magic(std::span<const std::uint8_t> data) {
    return data.size() >= 4 && data[0] == 'D' && data[1] == 'D' && data[2] == 'S' && data[3] == ' ';
}

std::optional<TexturePixelKind> classify(const PixelFormat& f) {
    if ((f.flags & pf_four_cc) != 0) {
        if (f.four_cc == four_cc("DXT1")) return TexturePixelKind::DXT1RGBA;
        if (f.four_cc == four_cc("DXT3")) return TexturePixelKind::DXT3RGBA;
        if (f.four_cc == four_cc("DXT5")) return TexturePixelKind::DXT5RGBA;
        return std::nullopt;
    }
    if ((f.flags & pf_rgb) != 0) {
        const bool alpha = (f.flags & pf_alpha_pixels) != 0;
        if (f.rgb_bit_count == 32 && alpha && f.r_mask == 0x00FF0000 && f.g_mask == 0x0000FF00 &&
            f.b_mask == 0x000000FF && f.a_mask == 0xFF000000)
            return TexturePixelKind::BGRA8;
        if (f.rgb_bit_count == 32 && f.r_mask == 0x0000FFFF && f.g_mask == 0xFFFF0000 && f.b_mask == 0 &&
            f.a_mask == 0)
            return TexturePixelKind::RG16;
        if (f.rgb_bit_count == 24 && f.r_mask == 0xFF0000 && f.g_mask == 0x00FF00 && f.b_mask == 0x0000FF)
            return TexturePixelKind::BGR8;
        return std::nullopt;
    }
    if ((f.flags & pf_luminance) != 0) {
        const bool alpha = (f.flags & pf_alpha_pixels) != 0;
        if (f.rgb_bit_count == 16 && alpha && f.r_mask == 0x00FF && f.a_mask == 0xFF00)
            return TexturePixelKind::RG8;
        if (f.rgb_bit_count == 8 && !alpha && f.r_mask == 0xFF) return TexturePixelKind::R8;
        if (f.rgb_bit_count == 16 && !alpha && f.r_mask == 0xFFFF) return TexturePixelKind::R16;
        return std::nullopt;
    }
    if ((f.flags & pf_alpha) != 0 && f.rgb_bit_count == 8 && f.a_mask == 0xFF) return TexturePixelKind::R8;
    return std::nullopt;
}

std::expected<Parsed, std::string> parse(std::span<const std::uint8_t> file) {
    if (!has_magic(file)) return std::unexpected(std::string("The data does not open with the DDS magic."));
    constexpr std::size_t headers = 4 + header_size;
    if (file.size() < headers) {
        return std::unexpected(
            fmt::format("The DDS file ends inside its header: it is {} bytes long, the header takes {}.",
                        file.size(), headers));
    }
    const auto h = file.subspan(4, header_size);
    if (const auto size = u32_at(h, 0); size != header_size)
        return std::unexpected(fmt::format("The DDS header gives its size as {}, not 124.", size));
    Parsed parsed;
    Header& header = parsed.header;
    header.flags = u32_at(h, 4);
    header.height = u32_at(h, 8);
    header.width = u32_at(h, 12);
    header.depth = u32_at(h, 20);
    header.mip_count = u32_at(h, 24);
    PixelFormat& pf = header.pixel_format;
    pf.size = u32_at(h, 72);
    pf.flags = u32_at(h, 76);
    pf.four_cc = u32_at(h, 80);
    pf.rgb_bit_count = u32_at(h, 84);
    pf.r_mask = u32_at(h, 88);
    pf.g_mask = u32_at(h, 92);
    pf.b_mask = u32_at(h, 96);
    pf.a_mask = u32_at(h, 100);
    header.caps2 = u32_at(h, 108);
    if (pf.size != 32)
        return std::unexpected(fmt::format("The DDS pixel format gives its size as {}, not 32.", pf.size));

    std::size_t data_start = headers;
    if ((pf.flags & pf_four_cc) != 0 && pf.four_cc == four_cc("DX10")) {
        if (file.size() < headers + extension_size) {
            return std::unexpected(
                fmt::format("The DDS file ends inside its header: it is {} bytes long, the header takes {}.",
                            file.size(), headers + extension_size));
        }
        const auto ext = file.subspan(headers, extension_size);
        const auto format = u32_at(ext, 0);
        const auto dimension = u32_at(ext, 4);
        const auto alpha_mode = u32_at(ext, 16) & 0x7;
        if (format > last_dxgi_format)
            return std::unexpected(fmt::format("The DDS file names the unknown DXGI format {}.", format));
        if (dimension > last_resource_dimension)
            return std::unexpected(
                fmt::format("The DDS file names the unknown resource dimension {}.", dimension));
        if (alpha_mode > last_alpha_mode)
            return std::unexpected(fmt::format("The DDS file names the unknown alpha mode {}.", alpha_mode));
        parsed.has_extension = true;
        data_start += extension_size;
    }
    parsed.data = file.subspan(data_start);
    return parsed;
}

std::expected<Image, Failure> read(std::span<const std::uint8_t> file) {
    auto parsed = parse(file);
    if (!parsed) return std::unexpected(image_failure(std::move(parsed.error())));
    const Header& header = parsed->header;
    const auto pixel_kind = classify(header.pixel_format);
    if (!pixel_kind) return std::unexpected(Failure{Refusal::UnsupportedFormat, {}});

    Image image;
    image.pixel_kind = *pixel_kind;
    const bool cube = (header.caps2 & caps2_cube_map) != 0;
    const bool volume = !cube && (header.caps2 & caps2_volume) != 0;
    if (volume && (header.flags & flag_depth) == 0)
        return std::unexpected(image_failure("The DDS file is marked as a volume but gives no depth."));
    if (header.width == 0 || header.height == 0 || (volume && header.depth == 0)) {
        return std::unexpected(
            image_failure(volume ? fmt::format("The DDS file has no texels: its size is {} by {} by {}.",
                                               header.width, header.height, header.depth)
                                 : fmt::format("The DDS file has no texels: its size is {} by {}.",
                                               header.width, header.height)));
    }
    if (cube) {
        image.kind = texture_kind::Cube{header.width};
    } else if (volume) {
        image.kind = texture_kind::Volume{header.width, header.height, header.depth};
    } else {
        image.kind = texture_kind::Rectangle{header.width, header.height};
    }

    // A set count of 0 still means the one level there is; levels past the
    // first with a dimension of 0 hold nothing and are not kept.
    const std::uint32_t claimed =
        (header.flags & flag_mip_count) != 0 ? std::max<std::uint32_t>(header.mip_count, 1) : 1;
    image.mip_count = std::min(claimed, levels_with_texels(image.kind));
    const auto needed = mip_chain_bytes(image.kind, image.pixel_kind, image.mip_count);
    const auto data = parsed->data;
    if (!needed || data.size() < *needed) {
        return std::unexpected(image_failure(
            needed
                ? fmt::format("The DDS file holds {} bytes of pixel data, fewer than the {} its levels need.",
                              data.size(), *needed)
                : fmt::format("The DDS file holds {} bytes of pixel data, fewer than its levels need.",
                              data.size())));
    }

    image.bytes.resize(static_cast<std::size_t>(*needed));
    if (!cube) {
        std::memcpy(image.bytes.data(), data.data(), image.bytes.size());
        return image;
    }
    // The file keeps each face with its whole chain; a texture keeps the six
    // faces of a level together, level after level.
    const std::uint32_t size = header.width;
    std::vector<std::size_t> level_bytes;
    std::size_t face_chain = 0;
    for (std::uint32_t l = 0; l < image.mip_count; ++l) {
        const auto face =
            bytes_in_mip_level_wide(texture_kind::Rectangle{size >> l, size >> l}, image.pixel_kind);
        level_bytes.push_back(static_cast<std::size_t>(*face));
        face_chain += level_bytes.back();
    }
    std::size_t out = 0;
    std::size_t level_start = 0;
    for (std::uint32_t l = 0; l < image.mip_count; ++l) {
        for (std::size_t f = 0; f < 6; ++f) {
            std::memcpy(image.bytes.data() + out, data.data() + f * face_chain + level_start, level_bytes[l]);
            out += level_bytes[l];
        }
        level_start += level_bytes[l];
    }
    return image;
}

}  // namespace kelvane_texture::dds
