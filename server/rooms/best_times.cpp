#include "server/rooms/best_times.hpp"

#include <algorithm>

namespace server::rooms {

using game::race::RaceTime;

bool enter_time(TimeLists& runs, BestTimes& best, const std::string& name, RaceTime time) {
    runs[name].push_back(time);
    const auto held = best.find(name);
    if (held != best.end() && !(time < held->second)) return false;
    best.insert_or_assign(name, time);
    return true;
}

bool withdraw_time(TimeLists& runs, BestTimes& best, std::string_view name, RaceTime time) {
    const auto list = runs.find(name);
    if (list == runs.end()) return false;
    auto& times = list->second;
    const auto found = std::find(times.begin(), times.end(), time);
    if (found == times.end()) return false;
    times.erase(found);
    if (times.empty()) {
        if (const auto held = best.find(name); held != best.end()) best.erase(held);
        return true;
    }
    best.insert_or_assign(list->first, *std::min_element(times.begin(), times.end()));
    return true;
}

}  // namespace server::rooms
