#pragma once
// Every accepted time of each driver in one slot, and each driver's best: the
// record behind a time-attack board and behind a rounds room's times. A
// driver's best is the smallest of their times; a driver whose times were all
// withdrawn keeps an empty list and has no best.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "game/race/race_time.hpp"

namespace server::rooms {

// Looks names up by any text, without building a string first.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const noexcept {
        return std::hash<std::string_view>{}(name);
    }
};

template <class T>
using ByName = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

using TimeLists = ByName<std::vector<game::race::RaceTime>>;
using BestTimes = ByName<game::race::RaceTime>;

// Keeps `time` in the driver's list; true when it is the driver's first time
// or strictly better than their best, which it then becomes.
bool enter_time(TimeLists& runs, BestTimes& best, const std::string& name, game::race::RaceTime time);

// Withdraws the first of the driver's times equal to `time`; the best becomes
// the smallest time left, or goes with the last one. False when the driver
// never had that time.
bool withdraw_time(TimeLists& runs, BestTimes& best, std::string_view name, game::race::RaceTime time);

}  // namespace server::rooms
