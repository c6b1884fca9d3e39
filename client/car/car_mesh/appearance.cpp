#include "client/car/car_mesh/appearance.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "client/car/car_mesh/names.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "common/words.hpp"
#include "game/wire/style/style_tables.hpp"

namespace client::car::car_mesh {

namespace {

namespace ws = game::wire::style;

OptionalColor color_of(const ws::Color& c) {
    if (!c) return std::nullopt;
    return Color::opaque(c->red, c->green, c->blue);
}

std::uint32_t listed(std::span<const std::string_view> names, const std::string& name,
                     std::string_view label) {
    if (const auto at = position_in(names, name)) return static_cast<std::uint32_t>(*at);
    common::panic(fmt::format("'{}' is not a {}, they are {}", name, label, common::quoted_list(names)));
}

std::uint8_t channel(float c) {
    return static_cast<std::uint8_t>(std::clamp(std::round(c * 255.0f), 0.0f, 255.0f));
}

}  // namespace

Color shifted_hue(Color color) {
    const float r = color.r / 255.0f, g = color.g / 255.0f, b = color.b / 255.0f;
    const float v = std::max({r, g, b});
    const float d = v - std::min({r, g, b});
    const float s = v > 0.0f ? d / v : 0.0f;
    float h = 0.0f;
    if (d > 0.0f) {
        if (v == r) {
            float m = std::fmod((g - b) / d, 6.0f);
            if (m < 0.0f) m += 6.0f;
            h = m / 6.0f;
        } else if (v == g) {
            h = ((b - r) / d + 2.0f) / 6.0f;
        } else {
            h = ((r - g) / d + 4.0f) / 6.0f;
        }
    }
    float turned = std::fmod(h + 1.0f / 3.0f, 1.0f);
    if (turned < 0.0f) turned += 1.0f;
    const float x = 6.0f * turned;
    int i = common::saturating_cast<int>(std::floor(x)) % 6;
    if (i < 0) i += 6;
    const float f = x - std::floor(x);
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    const std::array<std::array<float, 3>, 6> sextants = {
        {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}}};
    const auto& c = sextants[static_cast<std::size_t>(i)];
    return Color::opaque(channel(c[0]), channel(c[1]), channel(c[2]));
}

std::uint8_t picked_finish(Color color) {
    struct Swatch {
        std::uint8_t r, g, b, kind;
    };
    static constexpr std::array<Swatch, 11> swatches = {{
        {232, 232, 235, 6},  // white
        {168, 172, 178, 1},  // silver
        {208, 44, 40, 6},    // red
        {232, 122, 32, 6},   // orange
        {238, 198, 40, 6},   // yellow
        {48, 168, 72, 6},    // green
        {32, 164, 154, 6},   // teal
        {48, 88, 205, 6},    // blue
        {132, 74, 192, 6},   // purple
        {224, 100, 160, 6},  // pink
        {168, 118, 66, 1},   // bronze
    }};
    for (const Swatch& s : swatches) {
        if (s.r == color.r && s.g == color.g && s.b == color.b) return s.kind;
    }
    const float mx = std::max({color.r, color.g, color.b});
    const float mn = std::min({color.r, color.g, color.b});
    if (mx < 60.0f || mx >= 235.0f) return 6;
    if ((mx - mn) / std::max(mx, 1.0f) >= 0.14f) return 6;
    return 1;
}

BodyTrim BodyTrim::of(const ws::CarStyle& style, Color body_color) {
    BodyTrim t;
    t.paint_finish = listed(ws::PAINT_FINISHES, style.paint_finish, "paint finish");
    t.shift_color = color_of(style.shift_color).value_or(shifted_hue(body_color));
    t.pattern = listed(ws::PAINT_PATTERNS, style.pattern, "paint pattern");
    t.pattern_color = color_of(style.pattern_color);
    t.lower_band_color = color_of(style.lower_band_color);
    t.spoiler_color = color_of(style.spoiler_color);
    t.spoiler_mount_color = color_of(style.spoiler_mount_color);
    t.intake_ring_color = color_of(style.intake_ring_color);
    t.intake_inner_color = color_of(style.intake_inner_color);
    t.fender_color = color_of(style.fender_color);
    t.upper_band_color = color_of(style.upper_band_color);
    t.pinstripe_color = color_of(style.pinstripe_color);
    t.pattern_scale = style.pattern_scale_percent / 100.0f;
    t.lower_band = style.lower_band_percent / 100.0f;
    t.front_fender_reach = style.front_fender_reach_cm / 100.0f;
    t.rear_fender_reach = style.rear_fender_reach_cm / 100.0f;
    t.fender_fade = style.fender_fade_percent / 100.0f;
    t.fender_finish = listed(ws::TRIM_FINISHES, style.fender_finish, "fender finish");
    t.spoiler_finish = listed(ws::TRIM_FINISHES, style.spoiler_finish, "spoiler finish");
    t.decals = style.decals;
    t.upper_band = style.upper_band_percent / 100.0f;
    t.pinstripe_width = style.pinstripe_mm / 1000.0f;
    return t;
}

CarAppearance CarAppearance::of(const ws::CarStyle& style, Color fallback_body_color,
                                const std::string& driver_name, const std::string& country_flag) {
    CarAppearance a;
    a.body_color = color_of(style.body_color).value_or(fallback_body_color);
    for (const ws::Color* c : {&style.body_color_2, &style.body_color_3, &style.body_color_4}) {
        if (const OptionalColor extra = color_of(*c)) a.extra_body_colors.push_back(*extra);
    }

    if (const auto at = position_in(ws::RIM_FINISHES, style.rim_finish)) {
        a.rim_finish = static_cast<RimFinish>(*at);
    } else {
        common::panic(fmt::format("'{}' is not a rim finish, the finishes are {}", style.rim_finish,
                                  common::quoted_list(ws::RIM_FINISHES)));
    }
    a.rim_style = rim_style_named(style.rim_style);
    a.tread = tread_named(style.tyre_tread);
    if (const auto at = position_in(ws::TIRE_SIDEWALLS, style.tyre_wall)) {
        a.tyre_wall = static_cast<TyreWall>(*at);
    } else {
        common::panic(fmt::format("'{}' is not a tyre sidewall, the sidewalls are {}", style.tyre_wall,
                                  common::quoted_list(ws::TIRE_SIDEWALLS)));
    }

    static constexpr std::array<Color, 3> tach_defaults = {
        Color::opaque(90, 255, 110), Color::opaque(255, 210, 40), Color::opaque(255, 60, 50)};
    for (std::size_t i = 0; i < 3; ++i)
        a.tach_colors[i] = color_of(style.tach_colors[i]).value_or(tach_defaults[i]);
    a.spring_color = color_of(style.spring_color).value_or(a.body_color);
    a.spring_gradient = color_of(style.spring_gradient);
    a.strut_color = color_of(style.strut_color);
    a.link_color = color_of(style.link_color);
    a.rim_color = color_of(style.rim_color);
    a.nut_color = color_of(style.nut_color);
    a.tyre_color = color_of(style.tyre_color);
    a.tyre_wall_color = color_of(style.tyre_wall_color);
    a.digit_color = color_of(style.digit_color);
    a.underglow_color = color_of(style.underglow_color);
    a.helmet_color = color_of(style.helmet_color);
    a.visor_color = color_of(style.visor_color);
    a.steering_wheel_color = color_of(style.steering_wheel_color);
    a.flag_mast_color = color_of(style.flag_mast_color);

    a.trim = BodyTrim::of(style, a.body_color);

    a.driver_name = driver_name;
    a.country_flag = country_flag;
    a.underglow_style = style.underglow_style;
    a.car_flag = style.car_flag;
    a.flag_side = style.flag_side;
    a.flag_right = style.flag_right;
    a.flag_left = style.flag_left;

    a.paint_angle = static_cast<float>(style.paint_angle_degrees);
    a.paint_spacing = style.paint_spacing_percent / 100.0f;
    a.paint_blend = style.paint_blend_percent / 100.0f;
    a.underglow_tubes = style.underglow_tubes;
    if (style.race_number) a.race_number = *style.race_number;
    a.tyre_brand = style.tyre_brand;
    return a;
}

}  // namespace client::car::car_mesh
