#include "game/wire/style/car_style_json.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/json/struct_reader.hpp"
#include "game/wire/style/car_decal_json.hpp"
#include "game/wire/style/color_json.hpp"

namespace game::wire::style {
namespace {

using Parser = json::PullParser;
using json::read_value;

void read_value(Parser& p, std::vector<CarDecal>& decals) {
    auto read = decals_from_json(p);
    if (read) decals = std::move(*read);
}

template <class T>
nlohmann::json value_json(const T& value) {
    return value;  // numbers, texts and switches as they are
}

nlohmann::json value_json(const Color& color) {
    return color_to_json(color);
}

template <class T>
nlohmann::json value_json(const std::optional<T>& value) {
    if (!value) return nullptr;
    return *value;
}

nlohmann::json value_json(const std::array<Color, 3>& colors) {
    return nlohmann::json::array(
        {color_to_json(colors[0]), color_to_json(colors[1]), color_to_json(colors[2])});
}

nlohmann::json value_json(const std::vector<CarDecal>& decals) {
    return decals_to_json(decals);
}

template <auto member>
void read_member(Parser& p, CarStyle& style) {
    read_value(p, style.*member);
}

template <auto member>
nlohmann::json write_member(const CarStyle& style) {
    return value_json(style.*member);
}

// One key of the object form: how it is read and how it is written.
struct StyleKey {
    json::Field<CarStyle, Parser> field;
    nlohmann::json (*write)(const CarStyle&) = nullptr;
};

template <auto member>
constexpr StyleKey required(std::string_view name) {
    return {{name, &read_member<member>}, &write_member<member>};
}

// Absent, the field keeps its none; `in_short_array` lets an array form end before it.
template <auto member>
constexpr StyleKey none_when_absent(std::string_view name, bool in_short_array = false) {
    return {{name, &read_member<member>, &json::keep_default<CarStyle>, in_short_array},
            &write_member<member>};
}

template <auto member>
constexpr StyleKey with_value_when_absent(std::string_view name, void (*absent)(CarStyle&)) {
    return {{name, &read_member<member>, absent, true}, &write_member<member>};
}

// In declaration order, the order of the array form.
constexpr std::array<StyleKey, 56> KEYS = {
    none_when_absent<&CarStyle::body_color>("body_color"),
    none_when_absent<&CarStyle::body_color_2>("body_color_2"),
    none_when_absent<&CarStyle::body_color_3>("body_color_3"),
    none_when_absent<&CarStyle::body_color_4>("body_color_4"),
    required<&CarStyle::paint_angle_degrees>("paint_angle_degrees"),
    required<&CarStyle::paint_spacing_percent>("paint_spacing_percent"),
    required<&CarStyle::paint_blend_percent>("paint_blend_percent"),
    required<&CarStyle::paint_finish>("paint_finish"),
    none_when_absent<&CarStyle::shift_color>("shift_color"),
    required<&CarStyle::pattern>("pattern"),
    none_when_absent<&CarStyle::pattern_color>("pattern_color"),
    required<&CarStyle::pattern_scale_percent>("pattern_scale_percent"),
    required<&CarStyle::lower_band_percent>("lower_band_percent"),
    none_when_absent<&CarStyle::lower_band_color>("lower_band_color"),
    none_when_absent<&CarStyle::spoiler_color>("spoiler_color"),
    none_when_absent<&CarStyle::spoiler_mount_color>("spoiler_mount_color", true),
    none_when_absent<&CarStyle::intake_ring_color>("intake_ring_color", true),
    none_when_absent<&CarStyle::intake_inner_color>("intake_inner_color", true),
    none_when_absent<&CarStyle::fender_color>("fender_color"),
    required<&CarStyle::front_fender_reach_cm>("front_fender_reach_cm"),
    with_value_when_absent<&CarStyle::rear_fender_reach_cm>("rear_fender_reach_cm",
                                                            [](CarStyle& s) { s.rear_fender_reach_cm = 55; }),
    required<&CarStyle::fender_fade_percent>("fender_fade_percent"),
    required<&CarStyle::fender_finish>("fender_finish"),
    with_value_when_absent<&CarStyle::spoiler_finish>("spoiler_finish",
                                                      [](CarStyle& s) { s.spoiler_finish = body_finish(); }),
    required<&CarStyle::tach_colors>("tach_colors"),
    required<&CarStyle::upper_band_percent>("upper_band_percent"),
    none_when_absent<&CarStyle::upper_band_color>("upper_band_color"),
    none_when_absent<&CarStyle::pinstripe_color>("pinstripe_color"),
    required<&CarStyle::pinstripe_mm>("pinstripe_mm"),
    required<&CarStyle::decals>("decals"),
    none_when_absent<&CarStyle::race_number>("race_number"),
    none_when_absent<&CarStyle::underglow_color>("underglow_color"),
    required<&CarStyle::underglow_style>("underglow_style"),
    required<&CarStyle::underglow_tubes>("underglow_tubes"),
    none_when_absent<&CarStyle::helmet_color>("helmet_color"),
    none_when_absent<&CarStyle::visor_color>("visor_color"),
    none_when_absent<&CarStyle::steering_wheel_color>("steering_wheel_color", true),
    required<&CarStyle::car_flag>("car_flag"),
    required<&CarStyle::flag_side>("flag_side"),
    required<&CarStyle::flag_right>("flag_right"),
    required<&CarStyle::flag_left>("flag_left"),
    none_when_absent<&CarStyle::flag_mast_color>("flag_mast_color"),
    none_when_absent<&CarStyle::spring_color>("spring_color"),
    none_when_absent<&CarStyle::spring_gradient>("spring_gradient"),
    none_when_absent<&CarStyle::strut_color>("strut_color"),
    none_when_absent<&CarStyle::link_color>("link_color"),
    none_when_absent<&CarStyle::rim_color>("rim_color"),
    required<&CarStyle::rim_finish>("rim_finish"),
    required<&CarStyle::rim_style>("rim_style"),
    none_when_absent<&CarStyle::nut_color>("nut_color"),
    none_when_absent<&CarStyle::tyre_color>("tyre_color"),
    required<&CarStyle::tyre_tread>("tyre_tread"),
    required<&CarStyle::tyre_wall>("tyre_wall"),
    none_when_absent<&CarStyle::tyre_wall_color>("tyre_wall_color"),
    none_when_absent<&CarStyle::tyre_brand>("tyre_brand"),
    none_when_absent<&CarStyle::digit_color>("digit_color"),
};

constexpr std::array<json::Field<CarStyle, Parser>, KEYS.size()> FIELDS = [] {
    std::array<json::Field<CarStyle, Parser>, KEYS.size()> fields{};
    for (std::size_t i = 0; i < KEYS.size(); ++i) fields[i] = KEYS[i].field;
    return fields;
}();

constexpr std::size_t position_of(std::string_view name) {
    for (std::size_t i = 0; i < KEYS.size(); ++i) {
        if (KEYS[i].field.name == name) return i;
    }
    return KEYS.size();
}

// An older name of the front reach, still found in saved settings.
constexpr std::array<json::Alias, 1> ALIASES = {{{"fender_reach_cm", position_of("front_fender_reach_cm")}}};
static_assert(ALIASES[0].field < KEYS.size());

}  // namespace

nlohmann::json car_style_to_json(const CarStyle& style) {
    nlohmann::json out = nlohmann::json::object();
    for (const StyleKey& key : KEYS) out[std::string(key.field.name)] = key.write(style);
    return out;
}

common::Result<CarStyle> car_style_from_json(json::PullParser& p) {
    return json::read_struct<CarStyle, Parser>(p, "CarStyle", FIELDS, ALIASES);
}

common::Result<std::optional<CarStyle>> optional_car_style_from_json(json::PullParser& p) {
    const auto kind = p.peek();
    if (!kind) return p.failure();
    if (*kind == json::Kind::null) {
        p.null();
        return std::optional<CarStyle>();
    }
    auto style = car_style_from_json(p);
    if (!style) return std::unexpected(style.error());
    return std::optional<CarStyle>(std::move(*style));
}

}  // namespace game::wire::style
