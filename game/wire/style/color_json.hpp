#pragma once
// The JSON form of a colour of a car's look: an array of three integers red,
// green, blue from 0 to 255 ([200, 16, 46]), or null for none.

#include <array>
#include <cstddef>

#include <nlohmann/json_fwd.hpp>

#include "game/json/values.hpp"
#include "game/wire/style/color.hpp"

namespace game::wire::style {

inline constexpr std::string_view COLOR_EXPECTED = "a colour [red, green, blue] of integers from 0 to 255";

// A colour that is present; Color, an optional, takes null through
// json::read_value.
template <class Source>
void read_value(Source& p, Rgb& rgb) {
    json::read_exact_array(p, 3, COLOR_EXPECTED, [&](std::size_t i) {
        std::uint8_t& channel = i == 0 ? rgb.red : i == 1 ? rgb.green : rgb.blue;
        json::read_value(p, channel);
    });
}

// The rev lights' three colours: exactly three entries, each a colour or null.
template <class Source>
void read_value(Source& p, std::array<Color, 3>& colors) {
    json::read_exact_array(p, 3, "an array of three colours, each [red, green, blue] or null",
                           [&](std::size_t i) { json::read_value(p, colors[i]); });
}

nlohmann::json color_to_json(const Color& color);

}  // namespace game::wire::style
