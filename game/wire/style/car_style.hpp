#pragma once
// The whole look of one driver's car. The client builds it from the player's
// settings; the server checks it (see style_check.hpp) before it keeps it or
// shows it to anyone. The field order is the order of the binary form.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/wire/style/car_decal.hpp"
#include "game/wire/style/color.hpp"

namespace game::wire::style {

struct CarStyle {
    Color body_color;  // the paint gradient's four colours
    Color body_color_2;
    Color body_color_3;
    Color body_color_4;
    std::uint16_t paint_angle_degrees = 0;
    std::uint8_t paint_spacing_percent = 100;
    std::uint8_t paint_blend_percent = 100;
    std::string paint_finish = "gloss";
    Color shift_color;
    std::string pattern = "off";
    Color pattern_color;
    std::uint8_t pattern_scale_percent = 100;
    std::uint8_t lower_band_percent = 35;
    Color lower_band_color;
    Color spoiler_color;
    Color spoiler_mount_color;
    Color intake_ring_color;
    Color intake_inner_color;
    Color fender_color;
    std::uint8_t front_fender_reach_cm = 55;
    std::uint8_t rear_fender_reach_cm = 55;
    std::uint8_t fender_fade_percent = 0;
    std::string fender_finish = "body";
    std::string spoiler_finish = "body";
    std::array<Color, 3> tach_colors{};  // rev lights: low, mid, shift
    std::uint8_t upper_band_percent = 0;
    Color upper_band_color;
    Color pinstripe_color;
    std::uint8_t pinstripe_mm = 10;
    std::vector<CarDecal> decals;  // in the order the player placed them
    std::optional<std::uint8_t> race_number;
    Color underglow_color;
    std::string underglow_style = "steady";
    bool underglow_tubes = false;
    Color helmet_color;
    Color visor_color;
    Color steering_wheel_color;
    std::string car_flag = "off";  // the mast flag's size
    std::string flag_side = "right";
    std::string flag_right;  // a country code, a special flag id, or empty
    std::string flag_left;
    Color flag_mast_color;
    Color spring_color;
    Color spring_gradient;
    Color strut_color;
    Color link_color;
    Color rim_color;
    std::string rim_finish = "plastic";
    std::string rim_style = "race";
    Color nut_color;
    Color tyre_color;
    std::string tyre_tread = "grooved";
    std::string tyre_wall = "ring";
    Color tyre_wall_color;
    std::optional<std::uint16_t> tyre_brand;  // a logo number of a tyre maker
    Color digit_color;                        // the speed number

    bool operator==(const CarStyle&) const = default;
};

// The finish a spoiler has when a saved style does not name one.
inline std::string body_finish() {
    return "body";
}

}  // namespace game::wire::style
