#include "game/race/tier_votes.hpp"

#include <algorithm>

#include "common/numeric.hpp"

namespace game::race::tier_votes {

std::size_t voted_tier(const TierVotes& votes, std::size_t own) {
    std::uint64_t total = 0;
    for (const std::uint32_t count : votes)
        total = common::checked_add<std::uint64_t>(total, count, "the votes of a track overflow");
    if (total < MIN_VOTES) return own;
    const std::uint64_t need = total - total / 2;
    std::uint64_t running = 0;
    for (std::size_t tier = 0; tier < votes.size(); ++tier) {
        running += votes[tier];
        if (running >= need) return tier;
    }
    return votes.size() - 1;
}

TierLists pools(const TierLists& released, const std::map<std::string, TierVotes, std::less<>>& votes) {
    TierLists voted(released.size());
    for (std::size_t tier = 0; tier < released.size(); ++tier) {
        for (const std::string& name : released[tier]) {
            const auto found = votes.find(name);
            const std::size_t to = found == votes.end() ? tier : voted_tier(found->second, tier);
            voted[std::min(to, voted.size() - 1)].push_back(name);
        }
    }
    for (std::size_t tier = 0; tier < voted.size(); ++tier) {
        if (voted[tier].empty()) {
            voted[tier] = released[tier];
        } else {
            std::sort(voted[tier].begin(), voted[tier].end());
        }
    }
    return voted;
}

}  // namespace game::race::tier_votes
