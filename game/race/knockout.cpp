#include "game/race/knockout.hpp"

#include <algorithm>

#include "common/numeric.hpp"

namespace game::race::knockout {
namespace {

constexpr const char* knockout_overflow = "a knockout count overflows";

// What seeding compares of one qualifier.
struct SeedKey {
    const Qualifier* qualifier = nullptr;
    std::size_t place_sum = 0;
    std::size_t timed = 0;
    // The latest track with a time, and that time.
    std::optional<std::size_t> last_track;
    RaceTime last_time;
};

// Ahead on the latest track either of the two timed: a time beats no time
// (the one who timed a later track is ahead), a faster time beats a slower.
// Returns nothing when this does not tell them apart.
std::optional<bool> ahead_on_latest_track(const SeedKey& a, const SeedKey& b) {
    if (a.last_track != b.last_track) return a.last_track > b.last_track;
    if (!a.last_track || a.last_time == b.last_time) return std::nullopt;
    return a.last_time < b.last_time;
}

bool seeded_ahead(const SeedKey& a, const SeedKey& b) {
    if (a.place_sum != b.place_sum) return a.place_sum < b.place_sum;
    if (a.timed != b.timed) return a.timed > b.timed;
    if (auto ahead = ahead_on_latest_track(a, b)) return *ahead;
    return a.qualifier->name < b.qualifier->name;
}

std::optional<RaceTime> time_on(const Qualifier& qualifier, std::size_t track) {
    return track < qualifier.times.size() ? qualifier.times[track] : std::nullopt;
}

}  // namespace

std::vector<std::string> seed(std::span<const Qualifier> qualifiers) {
    const std::size_t n = qualifiers.size();
    std::size_t tracks = 0;
    for (const Qualifier& q : qualifiers) tracks = std::max(tracks, q.times.size());

    std::vector<SeedKey> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        keys[i].qualifier = &qualifiers[i];
        for (std::size_t j = 0; j < qualifiers[i].times.size(); ++j) {
            if (!qualifiers[i].times[j]) continue;
            ++keys[i].timed;
            keys[i].last_track = j;
            keys[i].last_time = *qualifiers[i].times[j];
        }
    }

    const std::size_t untimed_place = common::checked_add<std::size_t>(n, 1, knockout_overflow);
    std::vector<RaceTime> sorted;
    for (std::size_t track = 0; track < tracks; ++track) {
        sorted.clear();
        for (const Qualifier& q : qualifiers) {
            if (auto time = time_on(q, track)) sorted.push_back(*time);
        }
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t i = 0; i < n; ++i) {
            std::size_t place = untimed_place;
            if (auto time = time_on(qualifiers[i], track)) {
                // Equal times share the better place: 1 + how many were strictly faster.
                place = 1 + static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), *time) -
                                                     sorted.begin());
            }
            keys[i].place_sum = common::checked_add(keys[i].place_sum, place, knockout_overflow);
        }
    }

    std::stable_sort(keys.begin(), keys.end(), seeded_ahead);
    std::vector<std::string> names;
    names.reserve(n);
    for (const SeedKey& key : keys) names.push_back(key.qualifier->name);
    return names;
}

std::vector<std::string> round_order(std::span<const RoundEntry> entries) {
    std::vector<const RoundEntry*> order;
    order.reserve(entries.size());
    for (const RoundEntry& entry : entries) order.push_back(&entry);
    std::stable_sort(order.begin(), order.end(), [](const RoundEntry* a, const RoundEntry* b) {
        if (a->time.has_value() != b->time.has_value()) return a->time.has_value();
        if (a->time && *a->time != *b->time) return *a->time < *b->time;
        return a->position < b->position;
    });
    std::vector<std::string> names;
    names.reserve(order.size());
    for (const RoundEntry* entry : order) names.push_back(entry->name);
    return names;
}

std::vector<std::size_t> out_per_round(std::size_t drivers, std::size_t rounds) {
    if (rounds == 0) return {};
    std::vector<std::size_t> plan(rounds, 0);
    if (drivers < 2) return plan;

    std::vector<std::size_t> steps;
    for (std::size_t left = drivers; left > 1;) {
        const std::size_t k = std::min<std::size_t>(left >= 17 ? 4 : left >= 9 ? 2 : 1, left - 1);
        steps.push_back(k);
        left -= k;
    }

    // With more than one round the first is a warm-up in which nobody goes out.
    const std::size_t first = rounds >= 2 ? 1 : 0;
    const std::size_t usable = rounds - first;
    if (steps.size() <= usable) {
        std::copy(steps.begin(), steps.end(), plan.begin() + static_cast<std::ptrdiff_t>(first));
        return plan;
    }
    // More steps than rounds: the first `m` usable rounds merge q + 1 steps, the rest q.
    const std::size_t q = steps.size() / usable;
    const std::size_t m = steps.size() % usable;
    for (std::size_t i = 0; i < usable; ++i) {
        const std::size_t from = i * q + std::min(i, m);
        const std::size_t to = (i + 1) * q + std::min(i + 1, m);
        std::size_t out = 0;
        for (std::size_t s = from; s < to; ++s) out = common::checked_add(out, steps[s], knockout_overflow);
        plan[first + i] = out;
    }
    return plan;
}

}  // namespace game::race::knockout
