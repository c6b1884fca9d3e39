#pragma once
// A car's look made ready for drawing: every name of its `CarStyle` turned
// into a number, every body colour resolved, percentages into fractions and
// centimetres into metres, plus the driver's name and country flag that the
// decal layer and the flags show. A car's nodes are built from this, never
// from the style; a car is rebuilt exactly when its freshly derived
// appearance compares unequal to the one it was built from, so every field
// takes part in equality.
//
// Names arrive checked (settings are read into range, remote styles are
// checked before drawing), so an unknown one is a broken invariant and stops
// the program with the name and the list it is not in.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/car/car_mesh/rim.hpp"
#include "client/car/car_mesh/tyre.hpp"
#include "game/wire/style/car_style.hpp"
#include "kelvane-core/color/color.hpp"

namespace client::car::car_mesh {

using Color = kelvane_core::color::Color;
using OptionalColor = std::optional<Color>;

enum class RimFinish : std::uint8_t { Metal, Plastic };
enum class TyreWall : std::uint8_t { Ring, Plain, WhiteWall };

struct BodyTrim {
    std::vector<game::wire::style::CarDecal> decals;
    std::uint32_t paint_finish = 0;
    Color shift_color;
    std::uint32_t pattern = 0;
    float pattern_scale = 0.0f;
    float lower_band = 0.0f;
    float front_fender_reach = 0.0f;  // m
    float rear_fender_reach = 0.0f;   // m
    float fender_fade = 0.0f;
    std::uint32_t fender_finish = 0;
    std::uint32_t spoiler_finish = 0;
    float upper_band = 0.0f;
    float pinstripe_width = 0.0f;  // m
    OptionalColor pattern_color, lower_band_color, spoiler_color, spoiler_mount_color, intake_ring_color,
        intake_inner_color, fender_color, upper_band_color, pinstripe_color;

    static BodyTrim of(const game::wire::style::CarStyle& style, Color body_color);
    bool operator==(const BodyTrim&) const = default;
};

struct CarAppearance {
    Color body_color;
    std::vector<Color> extra_body_colors;
    float paint_angle = 0.0f;  // degrees
    float paint_spacing = 0.0f;
    float paint_blend = 0.0f;
    BodyTrim trim;
    std::string driver_name;
    std::string country_flag;
    std::string underglow_style;
    std::string car_flag, flag_side, flag_right, flag_left;
    std::optional<std::uint32_t> race_number;
    std::optional<std::uint16_t> tyre_brand;
    Color spring_color;
    std::array<Color, 3> tach_colors{};
    OptionalColor spring_gradient, strut_color, link_color, rim_color, nut_color, tyre_color, tyre_wall_color,
        digit_color, underglow_color, helmet_color, visor_color, steering_wheel_color, flag_mast_color;
    bool underglow_tubes = false;
    RimFinish rim_finish = RimFinish::Metal;
    RimStyle rim_style = RimStyle::Race;
    Tread tread = Tread::Grooved;
    TyreWall tyre_wall = TyreWall::Ring;

    static CarAppearance of(const game::wire::style::CarStyle& style, Color fallback_body_color,
                            const std::string& driver_name, const std::string& country_flag);
    bool operator==(const CarAppearance&) const = default;
};

// The colour turned a third of a turn in hue (a grey stays the same grey):
// the shift lamps' colour when the style gives none.
Color shifted_hue(Color color);

// The surface kind of a part painted in a colour the player picked: 1 (metal)
// for the swatches "silver" and "bronze" and for mid greys of little colour,
// 6 (plastic) otherwise.
std::uint8_t picked_finish(Color color);

}  // namespace client::car::car_mesh
