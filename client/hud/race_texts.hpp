#pragma once
// The texts and colours of the race lines and the menu card, as pure
// functions of plain values: the HUD update puts their results into the
// lines each step, and tests read them without a window.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/hud/hud.hpp"
#include "common/own_text.hpp"
#include "game/wire/style/color.hpp"

namespace client::hud {

// The speed readout: the number right-aligned in three characters and its
// unit. Only the unit setting "mph" shows miles an hour.
struct SpeedText {
    common::OwnText speed;
    common::OwnText unit;

    friend bool operator==(const SpeedText&, const SpeedText&) = default;
};
SpeedText speed_text(float metres_per_second, std::string_view speed_unit);

// "R", "N" or the gear's number.
common::OwnText gear_text(std::int8_t gear);

// One wheel as the surface line reads it.
struct WheelGround {
    bool on_ground = false;
    std::uint8_t surface = 0;  // the track's surface kind
    bool in_water = false;
};
// The name of a track surface kind as the HUD writes it; "air" for a kind
// it does not know.
common::OwnText surface_word(std::uint8_t surface);

// The surface most grounded wheels are on ("air" with none), the first met
// winning a tie, "water over ..." when any wheel is in water.
common::OwnText surface_text(std::span<const WheelGround, 4> wheels);

// The "rpm" line: the surface, then the steering and throttle caps while
// they hold the car back (1 is none).
struct Colored {
    common::OwnText text;
    std::vector<ColorRange> colors;

    friend bool operator==(const Colored&, const Colored&) = default;
};
Colored rpm_line(const common::OwnText& surface, float steer_lock, float throttle_cap);

// The gearbox's shift points, rpm, per forward gear; 0 where a gear has
// none.
struct ShiftGuide {
    std::vector<float> shift;
    std::vector<float> early;
};

// What the tachometer's lamps count over: up to the engine's top rpm, in
// the zones of the shown car's shift guide while its model is built (none
// without one: every lamp then lit in the low colour).
struct TachRange {
    float max_rpm = 0.0f;
    std::optional<ShiftGuide> guide;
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
// `factor` is the menu text's size against its usual 28 × scale.
std::uint32_t menu_card_columns(std::uint32_t longest, float window_width, float left, float scale,
                                float factor = 1.0f);

// How much of a menu page a window holds at the menu's usual text size
// (28 × scale): the columns right of the text's left edge (60 × scale) and
// the lines below its top (138 × scale), keeping the card (24 × scale round
// the text) 24 × scale inside the right edge and clear above the status
// line at 34 × scale over the bottom edge.
struct MenuRoom {
    float columns = 0.0f;
    float lines = 0.0f;
    // The columns held with the text drawn no smaller than the menu's
    // smallest letters (`menu_text_floor`): the widest a line of the page
    // may be and keep them; 0 (any width) in a window below 640 × 360.
    float readable_columns = 0.0f;
    // The whole lines and columns held, as a page's budget.
    std::size_t whole_lines() const;
    std::size_t whole_columns() const;
    std::size_t whole_readable_columns() const;
};
// With `logo` under 1 the logo over the page is drawn that much smaller
// and the page starts higher by the height it gives up.
MenuRoom menu_room(glm::vec2 screen, float scale, float logo = 1.0f);
// The page's top under a logo of that size, at scale 1.
float menu_top(float logo);

// The menu text's size factor (1 at most) at which a page of `longest`
// columns and `lines` lines fits the room; the page shrinks as a whole, so
// that its columns stay in line.
float menu_fit(const MenuRoom& room, std::uint32_t longest, std::uint32_t lines);

}  // namespace client::hud
