#include "client/settings/prefs/value_labels.hpp"

#include <cmath>

#include <fmt/format.h>

#include "client/settings/prefs/palette.hpp"
#include "common/numeric.hpp"
#include "game/wire/style/countries.hpp"
#include "game/wire/style/special_flags.hpp"

namespace client::settings::prefs {
namespace {

std::int64_t rounded(double x) {
    return common::saturating_cast<std::int64_t>(std::round(x));
}

std::string_view country_name(std::string_view code) {
    for (const auto& country : game::wire::style::COUNTRIES)
        if (country.code == code) return country.name;
    return {};
}

}  // namespace

std::string percent(float share) {
    return fmt::format("{} percent", rounded(static_cast<double>(share) * 100.0));
}

std::string seconds_label(float secs) {
    return fmt::format("{:.2f} seconds", secs);
}

std::string degrees_label(float degrees) {
    return fmt::format("{} degrees", rounded(degrees));
}

std::string steer_feel_label(float secs) {
    std::string_view feel = "very loose";
    if (secs <= 0.12f) {
        feel = "twitchy";
    } else if (secs <= 0.18f) {
        feel = "tight";
    } else if (secs <= 0.32f) {
        feel = "balanced";
    } else if (secs <= 0.45f) {
        feel = "loose";
    }
    return fmt::format("{} ({})", seconds_label(secs), feel);
}

std::string_view race_against_label(std::string_view race_against) {
    if (race_against == "author") return "Author ghost";
    if (race_against == "gold") return "Gold medal ghost";
    if (race_against == "silver") return "Silver medal ghost";
    if (race_against == "bronze") return "Bronze medal ghost";
    if (race_against == "record") return "Fastest ghost";
    return "Your own ghost";
}

std::string_view camera_label(std::string_view camera) {
    if (camera == "hood") return "from the car";
    if (camera == "orbit") return "circling";
    if (camera == "far") return "far behind";
    if (camera == "top") return "from above";
    return "behind the car";
}

std::string colour_label(game::wire::style::Color colour, std::string_view absent) {
    if (!colour) return std::string(absent);
    if (const auto found = palette_index(*colour)) return std::string(PALETTE[*found].name);
    return fmt::format("#{:02x}{:02x}{:02x}", colour->red, colour->green, colour->blue);
}

std::string band_label(std::uint8_t percent) {
    if (percent == 0) return "off";
    return fmt::format("{} percent", percent);
}

std::string_view car_flag_label(std::string_view code) {
    if (code.empty()) return "your country";
    for (const auto& special : game::wire::style::SPECIAL_FLAGS)
        if (special.id == code) return special.label;
    const std::string_view country = country_name(code);
    return country.empty() ? std::string_view("unknown") : country;
}

std::string_view flag_label(std::string_view code) {
    if (code.empty()) return "auto";
    if (code == "none") return "none";
    const std::string_view country = country_name(code);
    return country.empty() ? std::string_view("unknown") : country;
}

}  // namespace client::settings::prefs
