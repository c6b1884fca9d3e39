#pragma once
// The game clock's time and the campaign's tracks, as the session's claims,
// dispatch and room steps all read them.

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "game/race/campaign.hpp"
#include "game/race/clock.hpp"

namespace server::session {

inline std::uint64_t game_now() {
    return game::race::clock::current().now_ms();
}

// Whether the track is one of the campaign's, in any tier.
inline bool is_campaign_track(std::string_view name) {
    for (const auto& tier : game::race::circuit::tiers()) {
        if (std::find(tier.begin(), tier.end(), name) != tier.end()) return true;
    }
    return false;
}

}  // namespace server::session
