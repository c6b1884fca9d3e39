#pragma once
// The value texts of the preference rows: short lower-case words with their
// units, as the menus show them beside each row's name.
//
//   percent(0.55f) == "55 percent";  steer_feel_label(0.2f) == "0.20 seconds (balanced)"

#include <string>
#include <string_view>

#include "game/wire/style/color.hpp"

namespace client::settings::prefs {

// The share times 100, rounded half away from zero, and " percent".
std::string percent(float share);
// Exactly two decimals and " seconds".
std::string seconds_label(float secs);
// Rounded to whole degrees and " degrees".
std::string degrees_label(float degrees);
// The seconds and, in brackets, how the steering feels at that time.
std::string steer_feel_label(float secs);
// The ghost a race is run against, in words.
std::string_view race_against_label(std::string_view race_against);
// The camera a race starts with, in words.
std::string_view camera_label(std::string_view camera);
// `absent` for no colour, a palette colour's name, else "#rrggbb".
std::string colour_label(game::wire::style::Color colour, std::string_view absent);
// "off" for 0, else the number and " percent".
std::string band_label(std::uint8_t percent);
// The flag a car flies: "your country" for the empty text, a fun flag's or
// a country's name, else "unknown".
std::string_view car_flag_label(std::string_view code);
// The flag beside the name: "auto", "none", a country's name, else
// "unknown".
std::string_view flag_label(std::string_view code);

}  // namespace client::settings::prefs
