#pragma once
// A map node's extras, the JSON text its modelling tool exports beside it,
// read as one object. Include this only from source files: it brings in the
// whole JSON library.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace game::track {

// How deep a map's extras may nest before they are refused.
inline constexpr int deepest_extras = 64;

// The extras as an object; nothing when they are absent, are not JSON, nest
// deeper than any map needs, or are not an object.
std::optional<nlohmann::json> extras_object(std::optional<std::string_view> extras);

// A value as compact JSON text, for messages.
std::string compact_json(const nlohmann::json& value);

}  // namespace game::track
