#pragma once
// Times in a map's node extras: seconds that must come to a whole number of
// 200 Hz simulation ticks. Shared by every reader of map keys that hold times.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "common/error.hpp"

namespace game::track {

// Ticks per second of the simulation.
inline constexpr std::uint64_t ticks_per_second = 200;

// The longest time a map may give, in seconds (about 31,700 years): far past
// any race, yet small enough that sums of a few such tick counts and a run's
// own tick count never overflow while a run goes on.
inline constexpr double longest_map_secs = 1e12;

// The time under `key` as a count of ticks. Absent, or not a number: none. A
// number that is negative (but -0), longer than longest_map_secs or not a
// whole number of ticks (within 1e-6 of a tick) is refused with a text that
// names the node and the key.
common::Result<std::optional<std::uint64_t>> file_ticks(const nlohmann::json& extras, std::string_view key,
                                                        std::string_view node);

}  // namespace game::track
