#pragma once
// A circuit of the day: one track per tier, in tier order. The official
// server checks the circuit it is handed against the campaign; everyone else
// draws the neutral circuit, a pure function of the day number, so every peer
// that knows the day races the same five tracks.

#include <cstdint>
#include <functional>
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

// One track from each pool, in pool order, each picked with the chance its
// weight gives it; the day number is the only source of chance, so every
// peer that draws the same day from the same pools and weights gets the
// same circuit. With every weight equal it is the neutral draw.
Circuit weighted(std::uint64_t day, const TierLists& pools,
                 const std::function<std::uint64_t(const std::string&)>& weight_of);

}  // namespace game::race::circuit
