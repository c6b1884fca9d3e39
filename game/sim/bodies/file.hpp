#pragma once
// Readers of the values in a piece's, body's or joint's node extras. Every
// refusal is a text that names the node in single quotes and the key in
// backticks; the map reader collects them so one file reports every broken
// node. Numbers are taken as doubles and, where the simulation keeps them,
// rounded to single precision, which they must fit.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/error.hpp"
#include "game/sim/num/fixed.hpp"

namespace game::sim::bodies::file {

// The value under `key`, or null when it is absent or the extras are no
// object.
const nlohmann::json* find(const nlohmann::json& extras, std::string_view key);

// The string under `key` when it is a non-empty string.
std::optional<std::string_view> word(const nlohmann::json& extras, std::string_view key);

// The number under `key`, whatever its JSON kind; anything else is none.
std::optional<double> number(const nlohmann::json& extras, std::string_view key);

// A time in whole 200 Hz ticks (see track::file_ticks).
common::Result<std::optional<std::uint64_t>> ticks(const nlohmann::json& extras, std::string_view key,
                                                   std::string_view node);

// Exactly n finite numbers in an array (other elements skipped), or none
// when the key is absent.
common::Result<std::optional<std::vector<double>>> numbers(const nlohmann::json& extras, std::string_view key,
                                                           std::string_view node, std::size_t n);

// A required number above zero, in single precision.
common::Result<Fixed> positive(const nlohmann::json& extras, std::string_view key, std::string_view node);

// A number not below zero in single precision; 0 when absent.
common::Result<Fixed> amount(const nlohmann::json& extras, std::string_view key, std::string_view node);

// x rounded to the nearest single-precision value and widened back. A value
// beyond the single-precision range has no such rounding and is refused,
// naming the key.
common::Result<Fixed> single(double x, std::string_view key, std::string_view node);

// value × factor rounded the same way (a unit conversion, degrees to
// radians); a refusal shows the value as written.
common::Result<Fixed> single_scaled(double value, double factor, std::string_view key, std::string_view node);

// x rounded the same way, where x was worked out from the value `shown`
// under the key.
common::Result<Fixed> single_shown(double x, double shown, std::string_view key, std::string_view node);

// Degrees to radians, for every angle a map gives.
inline constexpr double radians_per_degree = 0.017453292519943295;

}  // namespace game::sim::bodies::file
