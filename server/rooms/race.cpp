#include "server/rooms/race.hpp"

#include <algorithm>

#include "common/numeric.hpp"
#include "game/race/points.hpp"

namespace server::rooms {

using game::race::RaceTime;

bool Race::take(const FinishedRun& run) {
    if (run.started_ms < times.grid) return false;
    if (!entrants.contains(run.name)) return false;
    if (run.started_ms >
        common::checked_add(times.go, late_start_ms, "a race's late start overflows 64 bits"))
        return false;
    // When the claim came decides, not when it was judged: a claim that waited
    // for its inputs or for a re-drive still counts.
    if (run.claimed_ms > times.results) return false;
    return results.try_emplace(run.name, run.time).second;
}

bool Race::retract(std::string_view name, RaceTime time) {
    const auto found = results.find(name);
    if (found == results.end() || found->second != time) return false;
    results.erase(found);
    return true;
}

namespace {

struct Ranked {
    const std::string* name;
    RaceTime time;
    std::uint32_t place;
    std::uint32_t beaten;  // finishers strictly slower
};

// The finishers sorted by time then name, each with its place and the number
// of finishers it beat. Equal times are neighbours after the sort, so both
// counts come from the bounds of a run of equal times.
std::vector<Ranked> ranked(const Race& race) {
    std::vector<Ranked> out;
    out.reserve(race.results.size());
    // The results map already iterates by name, so a stable sort by time
    // leaves equal times in name order.
    for (const auto& [name, time] : race.results) out.push_back(Ranked{&name, time, 0, 0});
    std::stable_sort(out.begin(), out.end(),
                     [](const Ranked& a, const Ranked& b) { return a.time < b.time; });
    const auto count = static_cast<std::uint32_t>(out.size());
    for (std::uint32_t first = 0; first < count;) {
        std::uint32_t past = first;
        while (past < count && out[past].time == out[first].time) ++past;
        for (std::uint32_t k = first; k < past; ++k) {
            out[k].place = first + 1;
            out[k].beaten = count - past;
        }
        first = past;
    }
    return out;
}

}  // namespace

std::vector<Place> Race::places() const {
    std::vector<Place> out;
    out.reserve(results.size());
    for (const Ranked& r : ranked(*this)) out.push_back(Place{*r.name, r.place});
    return out;
}

std::map<std::string, std::uint32_t, std::less<>> Race::points() const {
    std::map<std::string, std::uint32_t, std::less<>> out;
    for (const auto& entrant : entrants) out.emplace_hint(out.end(), entrant.first, 0);
    for (const Ranked& r : ranked(*this))
        out.insert_or_assign(*r.name, game::race::modes::points(r.place, r.beaten, entrants.size()));
    return out;
}

}  // namespace server::rooms
