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
    std::uint32_t by_name;  // position in the results, which are in name order
    RaceTime time;
};

// Each finisher's place and the number of finishers strictly slower, in the
// order `visit(by_name, place, beaten)` is called: ranking order. Equal times
// are neighbours after the sort, so both counts come from the bounds of a
// run of equal times.
template <class Visit>
void rank(const Race& race, Visit&& visit) {
    std::vector<Ranked> order;
    order.reserve(race.results.size());
    std::uint32_t k = 0;
    for (const auto& result : race.results) order.push_back(Ranked{k++, result.second});
    // A stable sort by time leaves equal times in name order.
    std::stable_sort(order.begin(), order.end(),
                     [](const Ranked& a, const Ranked& b) { return a.time < b.time; });
    const auto count = static_cast<std::uint32_t>(order.size());
    for (std::uint32_t first = 0; first < count;) {
        std::uint32_t past = first;
        while (past < count && order[past].time == order[first].time) ++past;
        for (std::uint32_t j = first; j < past; ++j) visit(order[j].by_name, first + 1, count - past);
        first = past;
    }
}

}  // namespace

std::vector<Place> Race::places() const {
    std::vector<const std::string*> names;
    names.reserve(results.size());
    for (const auto& result : results) names.push_back(&result.first);
    std::vector<Place> out;
    out.reserve(results.size());
    rank(*this, [&](std::uint32_t by_name, std::uint32_t place, std::uint32_t) {
        out.push_back(Place{*names[by_name], place});
    });
    return out;
}

std::vector<Scored> Race::scored() const {
    std::vector<std::uint32_t> finisher_points(results.size());
    rank(*this, [&](std::uint32_t by_name, std::uint32_t place, std::uint32_t beaten) {
        finisher_points[by_name] = game::race::modes::points(place, beaten, entrants.size());
    });
    // Entrants and results are both in name order: one walk merges them.
    std::vector<Scored> out;
    out.reserve(entrants.size());
    auto entrant = entrants.begin();
    auto result = results.begin();
    std::uint32_t k = 0;
    while (entrant != entrants.end() || result != results.end()) {
        const bool from_entrants =
            result == results.end() || (entrant != entrants.end() && entrant->first <= result->first);
        const bool from_results =
            result != results.end() && (entrant == entrants.end() || result->first <= entrant->first);
        Scored s;
        s.name = from_entrants ? &entrant->first : &result->first;
        if (from_entrants) s.team = entrant->second;
        if (from_results) s.points = finisher_points[k++];
        out.push_back(s);
        if (from_entrants) ++entrant;
        if (from_results) ++result;
    }
    return out;
}

std::map<std::string, std::uint32_t, std::less<>> Race::points() const {
    std::map<std::string, std::uint32_t, std::less<>> out;
    for (const Scored& s : scored()) out.emplace_hint(out.end(), *s.name, s.points);
    return out;
}

}  // namespace server::rooms
