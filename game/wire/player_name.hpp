#pragma once
// The one rule that turns whatever a player typed into the name everybody
// sees: at most 24 of the characters A-Z, a-z, 0-9, space, '-' and '_', no
// space at either end, and never empty.

#include <string>
#include <string_view>

namespace game::wire {

inline constexpr std::size_t max_player_name_length = 24;

std::string sanitize_player_name(std::string_view typed);

}  // namespace game::wire
