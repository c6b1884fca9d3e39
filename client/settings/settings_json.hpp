#pragma once
// The JSON value of a settings record: the 120 members as an in-memory
// object, which keeps its keys sorted; floats as 64-bit numbers holding each
// 32-bit value exactly (0.2 is 0.20000000298023224), a float that is not
// finite as null. The account copy is made from it.
//
// Include this only where the value is built: it pulls in nlohmann/json.

#include <nlohmann/json.hpp>

#include "client/settings/game_settings.hpp"

namespace client::settings {

nlohmann::json to_json_value(const GameSettings& settings);

// The record reader alone (no upgrade, no repair): an object by key, the
// missing keys from the defaults; an array by position; anything else fails.
common::Result<GameSettings> read_settings(const nlohmann::json& value);

// The readers of the two modes older files kept as switches: true gives
// "on" ("fxaa"), false "off", a text is taken as it is (the domains replace
// an unknown one later), anything else is "off". They never fail.
std::string de_vsync(const nlohmann::json& value);
std::string de_fxaa(const nlohmann::json& value);

}  // namespace client::settings
