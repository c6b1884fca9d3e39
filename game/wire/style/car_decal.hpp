#pragma once
// One picture on a car's body: a shape, lettering or a logo, projected from
// one side or several, moved, sized, stretched and turned, in up to two
// colours and with a frame. Offsets and sizes are in permille of the car.

#include <cstdint>

#include "game/wire/style/color.hpp"

namespace game::wire::style {

struct CarDecal {
    std::uint8_t shape = 0;       // row of DECAL_SHAPES
    std::uint8_t projection = 0;  // row of DECAL_PROJECTIONS
    std::int16_t along_permille = 0;
    std::int16_t up_permille = 0;
    std::int16_t across_permille = 0;
    std::uint16_t size_permille = 0;
    std::uint8_t stretch_up_percent = 0;
    std::uint8_t stretch_across_percent = 0;
    std::uint16_t angle_degrees = 0;
    Color color;
    std::uint16_t logo = 0;  // row of LOGOS, for the shape "logo" only
    std::uint8_t font = 0;   // row of DECAL_FONTS
    std::uint8_t frame = 0;  // row of DECAL_FRAMES
    Color accent;
    std::uint8_t frame_size_percent = 0;

    bool operator==(const CarDecal&) const = default;
};

}  // namespace game::wire::style
