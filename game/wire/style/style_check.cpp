#include "game/wire/style/style_check.hpp"

#include <algorithm>
#include <span>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/text.hpp"
#include "game/wire/style/countries.hpp"
#include "game/wire/style/decal_check.hpp"
#include "game/wire/style/special_flags.hpp"
#include "game/wire/style/style_tables.hpp"
#include "game/wire/style/tire_makers.hpp"

namespace game::wire::style {
namespace {

// How much of a refused name a message shows, in characters.
constexpr std::size_t SHOWN_NAME_CHARS = 24;

// The byte length of the first `chars` characters of UTF-8 text: a character
// starts at every byte that is not a continuation byte.
std::size_t prefix_bytes(std::string_view text, std::size_t chars) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xC0) == 0x80) continue;
        if (seen == chars) return i;
        ++seen;
    }
    return text.size();
}

// A refused name as the message shows it: quoted, cut to its first 24
// characters with "..." after the quote when it is longer.
std::string shown_name(std::string_view text) {
    const std::size_t cut = prefix_bytes(text, SHOWN_NAME_CHARS);
    std::string shown = common::debug_quoted(text.substr(0, cut));
    if (cut < text.size()) shown += "...";
    return shown;
}

template <std::size_t N>
std::optional<std::string> name_rule(std::string_view label, std::string_view text,
                                     const std::array<std::string_view, N>& names) {
    if (std::ranges::find(names, text) != names.end()) return std::nullopt;
    return fmt::format("the {} {} is not one of {}", label, shown_name(text), fmt::join(names, ", "));
}

std::optional<std::string> flag_rule(std::string_view side, std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (std::ranges::any_of(COUNTRIES, [text](const Country& c) { return c.code == text; }))
        return std::nullopt;
    if (std::ranges::any_of(SPECIAL_FLAGS, [text](const SpecialFlag& f) { return f.id == text; }))
        return std::nullopt;
    return fmt::format("the {} flag is {}, which is no country or flag the game has", side,
                       common::debug_quoted(text));
}

bool outside_range(unsigned value, unsigned low, unsigned high) {
    return value < low || value > high;
}

std::optional<std::string> check_numbers(const CarStyle& s) {
    if (s.paint_angle_degrees > 359)
        return fmt::format("the paint angle is {} degrees, and must be below 360", s.paint_angle_degrees);
    if (outside_range(s.paint_spacing_percent, 5, 100))
        return fmt::format("the paint spacing is {} percent, and must be from {} to 100",
                           unsigned{s.paint_spacing_percent}, 5);
    if (s.paint_blend_percent > 100)
        return fmt::format("the paint blend is {} percent, and must be from 0 to 100",
                           unsigned{s.paint_blend_percent});
    if (outside_range(s.pattern_scale_percent, 20, 250))
        return fmt::format("the pattern scale is {} percent, and must be from {} to {}",
                           unsigned{s.pattern_scale_percent}, 20, 250);
    const std::array<std::pair<const char*, std::uint8_t>, 2> reaches = {{
        {"front", s.front_fender_reach_cm},
        {"rear", s.rear_fender_reach_cm},
    }};
    for (const auto& [word, reach] : reaches) {
        if (outside_range(reach, 20, 120))
            return fmt::format("the {} fender reach is {} cm, and must be from {} to {}", word,
                               unsigned{reach}, 20, 120);
    }
    if (s.fender_fade_percent > 100)
        return fmt::format("the fender fade is {} percent, and must be from 0 to 100",
                           unsigned{s.fender_fade_percent});
    if (s.lower_band_percent > 60)
        return fmt::format("the lower band is {} percent, and must be from 0 to {}",
                           unsigned{s.lower_band_percent}, 60);
    if (s.upper_band_percent > 60)
        return fmt::format("the upper band is {} percent, and must be from 0 to {}",
                           unsigned{s.upper_band_percent}, 60);
    if (outside_range(s.pinstripe_mm, 1, 40))
        return fmt::format("the pinstripe is {} mm, and must be from 1 to {}", unsigned{s.pinstripe_mm}, 40);
    return std::nullopt;
}

std::optional<std::string> check_decals(const CarStyle& s) {
    if (s.decals.size() > MAX_DECALS)
        return fmt::format("the car has {} decals, and may have {}", s.decals.size(), MAX_DECALS);
    for (std::size_t i = 0; i < s.decals.size(); ++i) {
        if (auto problem = check(s.decals[i])) return fmt::format("decal {}: {}", i + 1, *problem);
    }
    return std::nullopt;
}

std::optional<std::string> check_brand_and_number(const CarStyle& s) {
    if (s.tyre_brand && !is_tire_maker_logo(*s.tyre_brand))
        return fmt::format("the tire brand is logo {}, which is not a tire maker", *s.tyre_brand);
    if (s.race_number && *s.race_number > 99)
        return fmt::format("the race number is {}, and must be from 0 to {}", unsigned{*s.race_number}, 99);
    return std::nullopt;
}

std::optional<std::string> check_names(const CarStyle& s) {
    if (auto p = name_rule("paint finish", s.paint_finish, PAINT_FINISHES)) return p;
    if (auto p = name_rule("fender finish", s.fender_finish, TRIM_FINISHES)) return p;
    if (auto p = name_rule("spoiler finish", s.spoiler_finish, TRIM_FINISHES)) return p;
    if (auto p = name_rule("paint pattern", s.pattern, PAINT_PATTERNS)) return p;
    if (auto p = name_rule("underglow style", s.underglow_style, UNDERGLOW_STYLES)) return p;
    if (auto p = name_rule("car flag", s.car_flag, CAR_FLAG_SIZES)) return p;
    if (auto p = name_rule("flag side", s.flag_side, FLAG_SIDES)) return p;
    if (auto p = flag_rule("right", s.flag_right)) return p;
    if (auto p = flag_rule("left", s.flag_left)) return p;
    if (auto p = name_rule("rim finish", s.rim_finish, RIM_FINISHES)) return p;
    if (auto p = name_rule("rim style", s.rim_style, RIM_STYLES)) return p;
    if (auto p = name_rule("tire tread", s.tyre_tread, TIRE_TREADS)) return p;
    if (auto p = name_rule("tire sidewall", s.tyre_wall, TIRE_SIDEWALLS)) return p;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> check(const CarStyle& style) {
    if (auto problem = check_numbers(style)) return problem;
    if (auto problem = check_decals(style)) return problem;
    if (auto problem = check_brand_and_number(style)) return problem;
    return check_names(style);
}

}  // namespace game::wire::style
