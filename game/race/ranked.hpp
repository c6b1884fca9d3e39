#pragma once
// Ranked play: groups of two to four waiting drivers with similar ratings are
// put into a match, and the drivers of a finished match are ranked.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace game::race::ranked {

struct Waiting {
    std::string name;
    double mu = 0.0;           // the rating's mean
    double sigma = 0.0;        // the rating's spread (carried along; grouping ignores it)
    std::uint64_t waited = 0;  // whole seconds in the queue
};

using Group = std::vector<std::size_t>;  // indices into the queue, ascending

// Groups for new matches, in the order they were formed. Longest waiters
// anchor first; an anchor takes its nearest ratings within a window that
// widens with its wait, and needs four drivers under a minute, three under a
// minute and a half, then two. Nobody is in two groups.
std::vector<Group> group(std::span<const Waiting> queue);

// For each driver, how many drivers rank strictly ahead: more points; then a
// better best place; then the better place lists read from the last race
// backwards. `places[i]` holds driver i's place in each race, oldest first.
std::vector<std::size_t> ranks(std::span<const std::uint32_t> points,
                               std::span<const std::vector<std::uint32_t>> places);

}  // namespace game::race::ranked
