#pragma once
// The stepping rules of the preference rows. A step count moves left when
// negative and right when positive (the car-look randomiser hands counts of
// up to 63, so every rule takes a count, not a direction); with `wrap` a
// value stepped past one end goes on from the other, without it the value
// stops at the end.
//
//   step_index(2, 4, -3, true) == 3;  step_number(430.0f, 20, 200, 800, 1, false) == 460.0f

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "game/wire/style/color.hpp"

namespace client::settings::prefs {

// `position` + `steps`, taken round into 0..count-1 with `wrap`, clamped
// into it without. A count of 0 gives 0.
std::int32_t step_index(std::int32_t position, std::int32_t count, std::int32_t steps, bool wrap);

// A float on the grid of whole multiples of `step` between `min` and `max`:
// the value snaps to the nearest grid point, moves by `steps` points, and
// wraps round or stops at the ends. A value that is not finite counts as
// `min`.
float step_number(float value, double step, double min, double max, std::int32_t steps, bool wrap);

// A byte on the grid min, min + step, ... up to max.
std::uint8_t step_u8(std::uint8_t value, std::uint8_t step, std::uint8_t min, std::uint8_t max,
                     std::int32_t steps, bool wrap);

// Tenths of a percent, ten at a step. Wrapping happens only from a value
// standing exactly at an end; otherwise the value stops there.
std::int32_t step_permille(std::int32_t value, std::int32_t min, std::int32_t max, std::int32_t steps,
                           bool wrap);

// Absent, then the palette's eleven colours; a colour outside the palette
// counts as absent.
game::wire::style::Color step_colour(game::wire::style::Color colour, std::int32_t steps, bool wrap);

// The position of `text` in `list`, `unknown` when it is not there.
std::int32_t list_position(std::span<const std::string_view> list, std::string_view text,
                           std::int32_t unknown = 0);
// The entry `steps` on from `text` (list rule).
std::string step_list(std::span<const std::string_view> list, std::string_view text, std::int32_t steps,
                      bool wrap, std::int32_t unknown = 0);

// The flag a car flies: the driver's own country (the empty text), then the
// fun flags and then the countries, each table in its own order.
std::string step_car_flag(std::string_view current, std::int32_t steps, bool wrap);

// The flag beside the name: automatic (the empty text), "none", then the
// countries.
std::string step_flag(std::string_view current, std::int32_t steps, bool wrap);

}  // namespace client::settings::prefs
