#pragma once
// The JSON form of a car's look: one object with a key per field, as the
// client keeps it in the player's settings (under "car_style") and finds it
// in a record ghost's header. Between client and server a style travels in
// its binary form instead.
//
// Reading is strict about the keys it knows and lenient about the rest:
// - an unknown key is read over with its value (it may repeat);
// - a known key given twice fails with "duplicate field `name`", also when
//   the first came as null; `fender_reach_cm`, an older name of
//   `front_fender_reach_cm`, counts as that field;
// - 24 keys are required ("missing field `name`"); absent colours and
//   optional numbers are none, an absent `rear_fender_reach_cm` is 55 and an
//   absent `spoiler_finish` is "body";
// - null stands only for a colour or an optional number that is none;
// - the 56 values may also come as an array in field order, in which only
//   four colours, the rear reach and the spoiler finish may be missing at the
//   end, so only an array of all 56 reads.
// Reading applies none of the check's rules; style_check.hpp judges the result.

#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "common/error.hpp"
#include "game/json/pull_parser.hpp"
#include "game/wire/style/car_style.hpp"

namespace game::wire::style {

// An object with all 56 keys; a colour or number that is none is null.
// Printed, it lists the keys in byte order.
nlohmann::json car_style_to_json(const CarStyle& style);

// Reads the style at the parser's position, in one pass; on success the
// parser stands just after the style's closing brace or bracket. Anything
// but an object or array fails with "invalid type: …, expected struct CarStyle".
common::Result<CarStyle> car_style_from_json(json::PullParser& p);

// As above, and null gives none.
common::Result<std::optional<CarStyle>> optional_car_style_from_json(json::PullParser& p);

}  // namespace game::wire::style
