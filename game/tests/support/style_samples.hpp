#pragma once
// Car looks for tests: one in which every field differs from its default,
// so a reader or writer that drops or swaps a field cannot go unnoticed.

#include <array>
#include <string_view>
#include <vector>

#include "game/wire/style/car_decal.hpp"
#include "game/wire/style/car_style.hpp"

namespace game::tests {

// Three decals: colours absent, one present, both present; numbers at the
// edges of their widths (the check would refuse some; the readers must not).
std::vector<wire::style::CarDecal> sample_decals();

// Every one of the 56 fields away from its default.
wire::style::CarStyle rich_style();

// The JSON keys of a car style in declaration order, the order of its array form.
inline constexpr std::array<std::string_view, 56> STYLE_KEYS = {
    "body_color",
    "body_color_2",
    "body_color_3",
    "body_color_4",
    "paint_angle_degrees",
    "paint_spacing_percent",
    "paint_blend_percent",
    "paint_finish",
    "shift_color",
    "pattern",
    "pattern_color",
    "pattern_scale_percent",
    "lower_band_percent",
    "lower_band_color",
    "spoiler_color",
    "spoiler_mount_color",
    "intake_ring_color",
    "intake_inner_color",
    "fender_color",
    "front_fender_reach_cm",
    "rear_fender_reach_cm",
    "fender_fade_percent",
    "fender_finish",
    "spoiler_finish",
    "tach_colors",
    "upper_band_percent",
    "upper_band_color",
    "pinstripe_color",
    "pinstripe_mm",
    "decals",
    "race_number",
    "underglow_color",
    "underglow_style",
    "underglow_tubes",
    "helmet_color",
    "visor_color",
    "steering_wheel_color",
    "car_flag",
    "flag_side",
    "flag_right",
    "flag_left",
    "flag_mast_color",
    "spring_color",
    "spring_gradient",
    "strut_color",
    "link_color",
    "rim_color",
    "rim_finish",
    "rim_style",
    "nut_color",
    "tyre_color",
    "tyre_tread",
    "tyre_wall",
    "tyre_wall_color",
    "tyre_brand",
    "digit_color",
};

}  // namespace game::tests
