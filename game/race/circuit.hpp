#pragma once
// A circuit of the day: one track per tier, in tier order. The official
// server checks the circuit it is handed against the campaign; everyone else
// draws the neutral circuit, a pure function of the day number, so every peer
// that knows the day races the same five tracks.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "game/race/campaign.hpp"

namespace game::race::circuit {

using Circuit = std::vector<std::string>;

// Success when the circuit has one track per tier list and each track is in
// some tier list (repeats and any tier order are allowed).
common::Result<void> check(std::span<const std::string> circuit, const TierLists& tiers);

// The day's neutral circuit (day = game ms ÷ 86,400,000): one track per tier
// list, every track of a tier equally likely.
Circuit neutral(std::uint64_t day, const TierLists& tiers);

}  // namespace game::race::circuit
