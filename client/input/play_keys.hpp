#pragma once
// The mute list's rule for the leaderboard's Mute key (the keys of play
// themselves are `InputRecords::play_keys`, input/input_records.hpp).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace client::input {

// Mutes the name, or unmutes it (its first entry) when it is muted; answers
// the log line.
std::string toggle_mute(std::vector<std::string>& muted, std::string_view name);

}  // namespace client::input
