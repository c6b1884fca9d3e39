#pragma once
// The texts and colours of the race lines and the menu card, as pure
// functions of plain values: the HUD update puts their results into the
// lines each step, and tests read them without a window.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/hud/hud.hpp"
#include "game/wire/style/color.hpp"

namespace client::hud {

// The speed readout: the number right-aligned in three characters and its
// unit. Only the unit setting "mph" shows miles an hour.
struct SpeedText {
    std::string speed;
    std::string unit;

    friend bool operator==(const SpeedText&, const SpeedText&) = default;
};
SpeedText speed_text(float metres_per_second, std::string_view speed_unit);

// "R", "N" or the gear's number.
std::string gear_text(std::int8_t gear);

// One wheel as the surface line reads it.
struct WheelGround {
    bool on_ground = false;
    std::uint8_t surface = 0;  // the track's surface kind
    bool in_water = false;
};
// The name of a track surface kind as the HUD writes it; "air" for a kind
// it does not know.
std::string_view surface_word(std::uint8_t surface);

// The surface most grounded wheels are on ("air" with none), the first met
// winning a tie, "water over ..." when any wheel is in water.
std::string surface_text(std::span<const WheelGround, 4> wheels);

// The "rpm" line: the surface, then the steering and throttle caps while
// they hold the car back (1 is none).
struct Colored {
    std::string text;
    std::vector<ColorRange> colors;

    friend bool operator==(const Colored&, const Colored&) = default;
};
Colored rpm_line(std::string_view surface, float steer_lock, float throttle_cap);

// The gearbox's shift points, rpm, per forward gear; 0 where a gear has
// none.
struct ShiftGuide {
    std::vector<float> shift;
    std::vector<float> early;
};

// The 24 lamps of the tachometer for the engine speed: lit up to the rpm in
// the colour of their zone, unlit (0, 0, 0, 46). Colours left unset in the
// settings take the game's green, amber and red.
std::array<Color, 24> tach_lamps(float rpm, float max_rpm, std::int8_t gear,
                                 const std::optional<ShiftGuide>& guide,
                                 const std::array<game::wire::style::Color, 3>& colours);

// The characters of a page's longest line; a carriage return before a line
// feed does not count.
std::uint32_t longest_line(std::string_view text);

// The columns the menu card is drawn for: at least the page's longest line
// and the menu's usual 86 columns, but no more than the window holds right
// of the card's left edge, so that the card never runs out of the window.
std::uint32_t menu_card_columns(std::uint32_t longest, float window_width, float left, float scale);

}  // namespace client::hud
