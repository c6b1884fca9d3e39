#pragma once
// The paint palette: the eleven named colours every colour row of the
// settings and the car look steps through and names. Position 0 of a colour
// row is the absent colour; palette entry k sits at position k + 1.

#include <array>
#include <optional>
#include <string_view>

#include "game/wire/style/color.hpp"

namespace client::settings {

struct PaletteColour {
    std::string_view name;
    game::wire::style::Rgb rgb;
};

inline constexpr std::array<PaletteColour, 11> PALETTE = {{
    {"white", {232, 232, 235}},
    {"silver", {168, 172, 178}},
    {"red", {208, 44, 40}},
    {"orange", {232, 122, 32}},
    {"yellow", {238, 198, 40}},
    {"green", {48, 168, 72}},
    {"teal", {32, 164, 154}},
    {"blue", {48, 88, 205}},
    {"purple", {132, 74, 192}},
    {"pink", {224, 100, 160}},
    {"bronze", {168, 118, 66}},
}};

// The palette entry of exactly these channels, if any.
inline std::optional<std::size_t> palette_index(game::wire::style::Rgb rgb) {
    for (std::size_t i = 0; i < PALETTE.size(); ++i)
        if (PALETTE[i].rgb == rgb) return i;
    return std::nullopt;
}

}  // namespace client::settings
