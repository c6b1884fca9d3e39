#pragma once
// The qualifying of the next cup, shared by every cup room: in the 3000 s
// before a cup, each accepted time-attack or cup-room finish also counts on
// the qualifying track of its slot (the five slots of the window play the
// day's five tracks in order). The knockout is seeded from the best times.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/race/race_time.hpp"

namespace server::rooms {

inline constexpr std::size_t qualifying_tracks = 5;

// A driver's best time on each qualifying track; none where untimed.
using QualifyingBests = std::array<std::optional<game::race::RaceTime>, qualifying_tracks>;
// Every time a driver set on each qualifying track, in arrival order.
using QualifyingRuns = std::array<std::vector<game::race::RaceTime>, qualifying_tracks>;

using QualifyingBest = std::map<std::string, QualifyingBests, std::less<>>;

struct Qualifying {
    std::uint64_t cup_start = 0;  // s: the start of the cup these times are for
    QualifyingBest best;
    std::map<std::string, QualifyingRuns, std::less<>> runs;
};

}  // namespace server::rooms
