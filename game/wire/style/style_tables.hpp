#pragma once
// The names a car style's text fields may take. The order is the order in
// which a refusal lists them.

#include <array>
#include <string_view>

namespace game::wire::style {

inline constexpr std::array<std::string_view, 8> PAINT_FINISHES = {
    "gloss", "satin", "matte", "metallic", "pearlescent", "candy", "chrome", "chameleon",
};

inline constexpr std::array<std::string_view, 10> TRIM_FINISHES = {
    "body", "gloss", "satin", "matte", "metallic", "pearlescent", "candy", "chrome", "chameleon", "carbon",
};

inline constexpr std::array<std::string_view, 21> PAINT_PATTERNS = {
    "off",    "carbon", "checker",    "camo",      "digital", "hex",     "dots",
    "zebra",  "flames", "pinstripes", "tartan",    "tiger",   "leopard", "splatter",
    "marble", "waves",  "scales",     "triangles", "topo",    "circuit", "stars",
};

inline constexpr std::array<std::string_view, 4> UNDERGLOW_STYLES = {"steady", "pulse", "rainbow", "speed"};

inline constexpr std::array<std::string_view, 3> CAR_FLAG_SIZES = {"off", "small", "big"};

inline constexpr std::array<std::string_view, 6> FLAG_SIDES = {
    "right", "left", "both", "crossed 30", "crossed 45", "crossed 60",
};

inline constexpr std::array<std::string_view, 2> RIM_FINISHES = {"metal", "plastic"};

inline constexpr std::array<std::string_view, 10> RIM_STYLES = {
    "race", "thin sparse", "thin", "thinner", "fat", "dish", "twin", "star", "turbine", "mesh",
};

inline constexpr std::array<std::string_view, 9> TIRE_TREADS = {
    "grooved", "slick", "f1", "rain", "hex", "knobby", "mud", "trail", "chevron",
};

inline constexpr std::array<std::string_view, 3> TIRE_SIDEWALLS = {"ring", "plain", "white wall"};

}  // namespace game::wire::style
