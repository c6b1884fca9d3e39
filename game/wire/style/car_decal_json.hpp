#pragma once
// The JSON form of a car's decals: an array, in the order the player placed
// them, of decal objects with the 15 fields by name. Reading also takes a
// decal as an array of its values in field order; it applies none of the
// check's ranges (style_check.hpp judges them).
//
// Absent from a decal object, `stretch_across_percent` and
// `frame_size_percent` are 100 and `color` and `accent` none; every other
// field is required. A short decal array gives 100 only to those two.

#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/error.hpp"
#include "game/json/pull_parser.hpp"
#include "game/wire/style/car_decal.hpp"

namespace game::wire::style {

// An array of decal objects with all 15 keys (a colour that is none as null).
nlohmann::json decals_to_json(const std::vector<CarDecal>& decals);

// From text, at the parser's position; on success the parser stands just
// after the list's closing bracket. Messages carry the line and column.
common::Result<std::vector<CarDecal>> decals_from_json(json::PullParser& p);

// From a value already parsed (a part of the client's settings): the same
// rules and messages, without a position.
common::Result<std::vector<CarDecal>> decals_from_json(const nlohmann::json& value);

}  // namespace game::wire::style
