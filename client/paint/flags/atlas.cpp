#include "client/paint/flags/atlas.hpp"

#include <memory>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "client/paint/built_in.hpp"
#include "client/paint/decals/rgba8.hpp"
#include "common/panic.hpp"
#include "kelvane-texture/picture/picture.hpp"

namespace client::paint::flags {

using kelvane_texture::Texture;
using kelvane_texture::texture_resource::TextureResource;

namespace flag_atlas {

// A cell is empty when every pixel has red, green and blue 0.
bool cell_is_empty(std::span<const std::uint8_t> rgb, std::uint32_t cell) {
    const std::uint32_t x0 = (cell % ATLAS_COLUMNS) * SMALL_CELL_WIDTH;
    const std::uint32_t y0 = (cell / ATLAS_COLUMNS) * SMALL_CELL_HEIGHT;
    for (std::uint32_t y = y0; y < y0 + SMALL_CELL_HEIGHT; ++y) {
        const std::size_t row = (std::size_t(y) * SMALL_WIDTH + x0) * 3;
        for (std::size_t i = 0; i < std::size_t(SMALL_CELL_WIDTH) * 3; ++i)
            if (rgb[row + i] != 0) return false;
    }
    return true;
}

TextureResource embedded(Texture texture) {
    return TextureResource::new_embedded(std::make_unique<Texture>(std::move(texture)));
}

}  // namespace flag_atlas

kelvane_texture::TextureImportOptions atlas_options() {
    kelvane_texture::TextureImportOptions o;
    o.minification_filter = kelvane_texture::TextureMinificationFilter::LinearMipMapLinear;
    o.magnification_filter = kelvane_texture::TextureMagnificationFilter::Linear;
    o.s_wrap_mode = o.t_wrap_mode = o.r_wrap_mode = kelvane_texture::TextureWrapMode::Repeat;
    o.anisotropy = 16.0f;
    o.compression = kelvane_texture::CompressionOptions::NoCompression;
    o.mip_filter = kelvane_texture::MipFilter::Bilinear;
    o.flip_green_channel = false;
    o.base_level = 0;
    o.max_level = 1000;
    o.min_lod = -1000.0f;
    o.max_lod = 1000.0f;
    o.lod_bias = 0.0f;
    return o;
}

std::expected<void, std::string> check_small_atlas(const Texture& atlas) {
    const auto* flat = std::get_if<kelvane_texture::texture_kind::Rectangle>(&atlas.kind());
    if (flat == nullptr)
        return std::unexpected(fmt::format("data/flags/flags.png is a {}, not a flat picture",
                                           kelvane_texture::debug_text(atlas.kind())));
    if (flat->width != SMALL_WIDTH || flat->height != SMALL_HEIGHT)
        return std::unexpected(fmt::format("data/flags/flags.png is {}x{} but {} flags need {}x{}",
                                           flat->width, flat->height, FLAG_CELLS, SMALL_WIDTH, SMALL_HEIGHT));
    if (atlas.pixel_kind() != kelvane_texture::TexturePixelKind::RGB8)
        return std::unexpected(fmt::format("data/flags/flags.png is {}, not 8 bit RGB",
                                           kelvane_texture::debug_text(atlas.pixel_kind())));
    // The top level comes first in the texture's bytes.
    const std::uint32_t top =
        kelvane_texture::bytes_in_mip_level(atlas.kind(), atlas.pixel_kind()).value_or(0);
    if (atlas.bytes().size() < top)
        return std::unexpected(fmt::format(
            "data/flags/flags.png holds {} bytes, fewer than its top level's {}", atlas.bytes().size(), top));
    const std::span<const std::uint8_t> rgb(atlas.bytes().data(), top);
    std::vector<std::uint32_t> missing, extra;
    for (std::uint32_t cell = 0; cell < ATLAS_CELLS; ++cell) {
        const bool empty = flag_atlas::cell_is_empty(rgb, cell);
        if (cell < FLAG_CELLS && empty) missing.push_back(cell);
        if (cell >= FLAG_CELLS && !empty) extra.push_back(cell);
    }
    if (!missing.empty() || !extra.empty())
        return std::unexpected(fmt::format(
            "data/flags/flags.png was built for another country list (no flag in cells {}, flags past the "
            "list in cells {})",
            missing, extra));
    return {};
}

const TextureResource& texture() {
    static const TextureResource atlas = [] {
        auto loaded = Texture::load_from_memory(built_in::flags_png(), atlas_options());
        if (!loaded)
            common::panic(
                fmt::format("data/flags/flags.png: the engine cannot load it: {}", loaded.error().debug()));
        if (auto fits = check_small_atlas(*loaded); !fits)
            common::panic(fits.error() + std::string(REBUILD_HINT));
        return flag_atlas::embedded(std::move(*loaded));
    }();
    return atlas;
}

const TextureResource& large_texture() {
    static const TextureResource atlas = [] {
        auto loaded = Texture::load_from_memory(built_in::flags_large_png(), atlas_options());
        if (!loaded)
            common::panic(fmt::format("data/flags/flags_large.png: the engine cannot load it: {}",
                                      loaded.error().debug()));
        const auto* flat = std::get_if<kelvane_texture::texture_kind::Rectangle>(&loaded->kind());
        if (flat == nullptr || flat->width != LARGE_WIDTH || flat->height != LARGE_HEIGHT)
            common::panic(fmt::format(
                "data/flags/flags_large.png was built for another country list: it is "
                "{}, not {}x{}{}",
                kelvane_texture::debug_text(loaded->kind()), LARGE_WIDTH, LARGE_HEIGHT, REBUILD_HINT));
        return flag_atlas::embedded(std::move(*loaded));
    }();
    return atlas;
}

const decals::Pixels& large_pixels() {
    // The texture's top level: the picture decoded once, for both.
    static const decals::Pixels pixels = [] {
        const auto texture = large_texture().data_ref();
        kelvane_texture::picture::Picture top;
        top.width = LARGE_WIDTH;
        top.height = LARGE_HEIGHT;
        switch (texture->pixel_kind()) {
            case kelvane_texture::TexturePixelKind::RGBA8:
                top.layout = kelvane_texture::picture::Layout::Rgba8;
                break;
            case kelvane_texture::TexturePixelKind::RGB8:
                top.layout = kelvane_texture::picture::Layout::Rgb8;
                break;
            default:
                common::panic(fmt::format(
                    "data/flags/flags_large.png: its pixels are not 8 bit RGB or RGBA{}", REBUILD_HINT));
        }
        const std::size_t bytes =
            std::size_t(LARGE_WIDTH) * LARGE_HEIGHT * kelvane_texture::picture::bytes_per_texel(top.layout);
        top.samples.assign(texture->bytes().begin(),
                           texture->bytes().begin() + static_cast<std::ptrdiff_t>(bytes));
        auto rgba = decals::rgba8(top);
        if (!rgba)
            common::panic(
                fmt::format("data/flags/flags_large.png: its pixels cannot be read{}", REBUILD_HINT));
        return decals::Pixels{LARGE_WIDTH, LARGE_HEIGHT, std::move(*rgba)};
    }();
    return pixels;
}

}  // namespace client::paint::flags
