#pragma once
// Drivers vote on how hard a track is. A track that enough drivers voted on
// is drawn in the tier most of them chose, whatever the campaign says; the
// others stay in their own tier. The official server regroups the released
// tracks this way before it draws a circuit of the day.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "game/race/campaign.hpp"

namespace game::race::tier_votes {

// Votes for easy, medium, hard, expert and extreme, in that order.
using TierVotes = std::array<std::uint32_t, 5>;

// Fewer votes than this leave a track in its own tier.
inline constexpr std::uint64_t MIN_VOTES = 10;

// The tier a track of tier `own` is drawn in: `own` with fewer than
// MIN_VOTES votes, else the median vote (of two middle votes the lower tier).
std::size_t voted_tier(const TierVotes& votes, std::size_t own);

// The pools a circuit is drawn from, one per tier: the released tracks that
// the votes put in the tier, sorted by name, or all of the tier's released
// tracks when the votes left it none. Votes for names that are not released
// play no part.
TierLists pools(const TierLists& released, const std::map<std::string, TierVotes, std::less<>>& votes);

}  // namespace game::race::tier_votes
