#pragma once
// A colour of a car's look: none, which leaves that part's colour to the
// side that draws the car, or red, green and blue bytes.

#include <compare>
#include <cstdint>
#include <optional>

namespace game::wire::style {

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const Rgb&) const = default;
};

using Color = std::optional<Rgb>;

}  // namespace game::wire::style
