#pragma once
// The built-in tables that give a decal's numbers their meaning. A decal
// names a row by its position, counted from 0.

#include <array>
#include <cstdint>
#include <string_view>

namespace game::wire::style {

inline constexpr std::array<std::string_view, 17> DECAL_SHAPES = {
    "name",    "flag",    "number",  "circle", "ring",      "square", "stripe", "triangle", "star",
    "diamond", "hexagon", "chevron", "arrow",  "lightning", "heart",  "cross",  "logo",
};

// The shape that shows a row of LOGOS.
inline constexpr std::uint8_t LOGO_SHAPE = 16;

inline constexpr std::array<std::string_view, 6> DECAL_PROJECTIONS = {
    "sides", "left", "right", "top", "front", "back",
};

inline constexpr std::array<std::string_view, 5> DECAL_FRAMES = {
    "plain", "outline", "shadow", "roundel", "box",
};

// A lettering font. The painter fetches the font file and checks it against
// the digest and size; the stock font is built in and needs no file.
struct DecalFont {
    std::string_view id;
    std::string_view label;
    std::string_view sha256;  // 64 lower-case hexadecimal digits; empty for the stock font
    std::uint64_t bytes = 0;
};

extern const std::array<DecalFont, 17> DECAL_FONTS;

}  // namespace game::wire::style
