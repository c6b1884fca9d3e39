#include "game/tests/support/style_samples.hpp"

namespace game::tests {

using wire::style::CarDecal;
using wire::style::CarStyle;
using wire::style::Rgb;

std::vector<CarDecal> sample_decals() {
    CarDecal plain{.shape = 3,
                   .projection = 0,
                   .along_permille = -500,
                   .up_permille = 0,
                   .across_permille = 500,
                   .size_permille = 20,
                   .stretch_up_percent = 10,
                   .stretch_across_percent = 250,
                   .angle_degrees = 359,
                   .color = {},
                   .logo = 0,
                   .font = 16,
                   .frame = 4,
                   .accent = {},
                   .frame_size_percent = 25};
    CarDecal logo = plain;
    logo.shape = 16;
    logo.logo = 127;
    logo.color = Rgb{255, 0, 1};
    logo.along_permille = -32768;
    logo.size_permille = 65535;
    CarDecal wild = plain;
    wild.shape = 255;
    wild.up_permille = 32767;
    wild.color = Rgb{0, 0, 0};
    wild.accent = Rgb{9, 8, 7};
    wild.logo = 65535;
    return {plain, logo, wild};
}

CarStyle rich_style() {
    CarStyle s;
    std::uint8_t next = 1;
    const auto color = [&] {
        const Rgb c{next, static_cast<std::uint8_t>(next + 1), static_cast<std::uint8_t>(255 - next)};
        next = static_cast<std::uint8_t>(next + 3);
        return c;
    };
    for (auto* c : {&s.body_color,          &s.body_color_2,         &s.body_color_3,       &s.body_color_4,
                    &s.shift_color,         &s.pattern_color,        &s.lower_band_color,   &s.spoiler_color,
                    &s.spoiler_mount_color, &s.intake_ring_color,    &s.intake_inner_color, &s.fender_color,
                    &s.upper_band_color,    &s.pinstripe_color,      &s.underglow_color,    &s.helmet_color,
                    &s.visor_color,         &s.steering_wheel_color, &s.flag_mast_color,    &s.spring_color,
                    &s.spring_gradient,     &s.strut_color,          &s.link_color,         &s.rim_color,
                    &s.nut_color,           &s.tyre_color,           &s.tyre_wall_color,    &s.digit_color})
        *c = color();
    s.tach_colors = {color(), std::nullopt, color()};
    s.paint_angle_degrees = 65535;
    s.paint_spacing_percent = 5;
    s.paint_blend_percent = 0;
    s.paint_finish = "chameleon";
    s.pattern = "tartan";
    s.pattern_scale_percent = 255;
    s.lower_band_percent = 60;
    s.front_fender_reach_cm = 120;
    s.rear_fender_reach_cm = 20;
    s.fender_fade_percent = 100;
    s.fender_finish = "carbon";
    s.spoiler_finish = "chrome";
    s.upper_band_percent = 7;
    s.pinstripe_mm = 40;
    s.decals = sample_decals();
    s.race_number = 0;
    s.underglow_style = "rainbow";
    s.underglow_tubes = true;
    s.car_flag = "big";
    s.flag_side = "crossed 45";
    s.flag_right = "checkered";
    s.flag_left = "Z\xC3\xBCrich \"\\\n";  // escapes in the text form
    s.rim_finish = "metal";
    s.rim_style = "thin sparse";
    s.tyre_tread = "chevron";
    s.tyre_wall = "white wall";
    s.tyre_brand = 30;
    return s;
}

}  // namespace game::tests
