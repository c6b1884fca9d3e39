#include "client/app/start/window_icon.hpp"

#include <optional>

#include <fmt/format.h>

#include "client/app/start/icons_png.hpp"
#include "client/paint/decals/rgba8.hpp"
#include "common/panic.hpp"
#include "kelvane-texture/picture/picture.hpp"

namespace client::app::start {

std::expected<kelvane_graphics_gl::WindowIcon, std::string> window_icon_from(
    std::span<const std::uint8_t> bytes) {
    constexpr std::string_view FILE = "data/ui/window_icon.png";
    auto decoded = kelvane_texture::picture::decode(bytes, std::nullopt);
    if (!decoded) return std::unexpected(fmt::format("{} does not decode: {}", FILE, decoded.error().text));
    auto rgba = client::paint::decals::rgba8(*decoded);
    if (!rgba)
        return std::unexpected(
            fmt::format("{} is no window icon: its samples are neither 8 nor 16 bits wide", FILE));
    kelvane_graphics_gl::WindowIcon icon{decoded->width, decoded->height, std::move(*rgba)};
    if (const auto refusal = kelvane_graphics_gl::window_icon_refusal(icon))
        return std::unexpected(fmt::format("{} is no window icon: {}", FILE, *refusal));
    return icon;
}

kelvane_graphics_gl::WindowIcon window_icon() {
    const std::string_view png = window_icon_png();
    auto icon = window_icon_from(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
    if (!icon) common::panic(icon.error());
    return std::move(*icon);
}

}  // namespace client::app::start
