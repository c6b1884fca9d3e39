#pragma once
// The tyre brands a car may wear: names of rows of LOGOS.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace game::wire::style {

inline constexpr std::array<std::string_view, 16> TIRE_MAKERS = {
    "pirelli",  "bridgestone", "continental", "dunlop",       "hankook", "toyo_tires", "falken", "michelin",
    "yokohama", "bfgoodrich",  "firestone",   "general_tire", "kumho",   "maxxis",     "nokian", "vredestein",
};

// The number of the first logo called `name`, compared byte for byte.
std::optional<std::uint16_t> tyre_brand_logo(std::string_view name);

// Whether a logo number is the logo of a tyre maker.
bool is_tire_maker_logo(std::uint16_t logo);

}  // namespace game::wire::style
