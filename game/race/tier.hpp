#pragma once
// The five difficulty tiers of the campaign, in their fixed order. A circuit
// of the day takes one track from each.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace game::race {

inline constexpr std::array<std::string_view, 5> tier_names = {"easy", "medium", "hard", "expert", "extreme"};

namespace tier_votes {

// The tier's index number for its exact name; nothing for any other word,
// other letter case included.
std::optional<std::size_t> tier_named(std::string_view name);

}  // namespace tier_votes

}  // namespace game::race
