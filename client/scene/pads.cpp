#include "client/scene/pads.hpp"

#include <string>

#include <fmt/format.h>

#include "client/scene/built_in_pictures.hpp"
#include "client/scene/signs.hpp"
#include "common/panic.hpp"
#include "kelvane-texture/picture/picture.hpp"

namespace client::scene::pads {

namespace {

std::span<const std::uint8_t> png_bytes() {
    const std::string_view png = built_in::pads_png();
    return {reinterpret_cast<const std::uint8_t*>(png.data()), png.size()};
}

}  // namespace

std::optional<std::uint32_t> kind_of(std::string_view lowered) {
    constexpr std::string_view marker = "pad_screen_";
    const std::size_t at = lowered.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view part = lowered.substr(at + marker.size());
    if (const std::size_t next = part.find(marker); next != std::string_view::npos)
        part = part.substr(0, next);
    std::optional<std::uint32_t> best;
    for (std::uint32_t i = 0; i < kinds.size(); ++i) {
        const std::string wanted = std::string(kinds[i]) + "_";
        if (part.starts_with(wanted) && (!best || kinds[i].size() > kinds[*best].size())) best = i;
    }
    return best;
}

void check_atlas_size(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t want_h = row_height * static_cast<std::uint32_t>(kinds.size());
    if (width != row_width || height != want_h)
        common::panic(
            fmt::format("data/pads/pads.png is {}x{}, not the {}x{} of a row for each of the {} "
                        "pads: run {}",
                        width, height, row_width, want_h, kinds.size(), signs::rebuild_command));
}

std::array<std::uint32_t, 2> size() {
    auto decoded = kelvane_texture::picture::decode(png_bytes(), std::nullopt);
    if (!decoded) common::panic(fmt::format("data/pads/pads.png: {}", decoded.error().text));
    return {decoded->width, decoded->height};
}

kelvane_texture::texture_resource::TextureResource texture() {
    static const kelvane_texture::texture_resource::TextureResource atlas = [] {
        const auto [width, height] = size();
        check_atlas_size(width, height);
        auto loaded =
            kelvane_texture::Texture::load_from_memory(png_bytes(), kelvane_texture::TextureImportOptions{});
        if (!loaded)
            common::panic(
                fmt::format("data/pads/pads.png: the engine cannot load it: {}", loaded.error().debug()));
        return kelvane_texture::texture_resource::TextureResource::new_embedded(
            std::make_unique<kelvane_texture::Texture>(std::move(*loaded)));
    }();
    return atlas;
}

}  // namespace client::scene::pads
