#pragma once
// The knockout of a daily cup: qualifiers are seeded from their places on the
// qualifying tracks, each round's drivers are put in finishing order, and a
// division's drivers go out a few at a time over its rounds until one is left.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/race/race_time.hpp"

namespace game::race::knockout {

struct Qualifier {
    std::string name;
    // One per qualifying track, in the cup's track order; none = no time.
    // Lists may be shorter than others: the missing tracks count as no time.
    std::vector<std::optional<RaceTime>> times;
};

struct RoundEntry {
    std::string name;
    std::optional<RaceTime> time;  // none = did not finish
    std::size_t position = 0;      // breaks ties: the driver's place in the caller's list
};

// The names, best seed first: by the sum of places over the tracks (no time
// counts as one place behind everybody), then more tracks timed, then the
// better showing on the latest track either of two drivers timed, then name.
std::vector<std::string> seed(std::span<const Qualifier> qualifiers);

// The names in finishing order: timed drivers by time, then position; then
// drivers without a time by position.
std::vector<std::string> round_order(std::span<const RoundEntry> entries);

// How many of `drivers` go out after each of `rounds` rounds: nobody in a
// first warm-up round, then the steps of a shrinking field (4 out while 17 or
// more are left, 2 while 9 to 16, then 1) spread as evenly as the rounds allow.
std::vector<std::size_t> out_per_round(std::size_t drivers, std::size_t rounds);

}  // namespace game::race::knockout
