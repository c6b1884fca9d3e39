#pragma once
// The mute list's rule for the leaderboard's Mute key (the keys of play
// themselves are `InputRecords::play_keys`, input/input_records.hpp).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace client::input {

// Mutes the driver of this name as the room sent it, or unmutes them (the
// first equal entry) when they are muted (settings/muted.hpp); answers the
// log line, which shows the name as a log line takes outside text.
std::string toggle_mute(std::vector<std::string>& muted, std::string_view name);

}  // namespace client::input
