#include "server/rooms/knockout.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/log.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/race/knockout.hpp"

namespace server::rooms {

namespace knock = game::race::knockout;

namespace {

constexpr const char* knockout_overflow = "a knockout's count overflows";

std::uint32_t count32(std::size_t n) {
    if (n > 0xffffffffu) common::panic(knockout_overflow);
    return static_cast<std::uint32_t>(n);
}

// "[[0, 48, 15], [0, 1, 0]]".
std::string plans_text(const std::vector<std::vector<std::uint32_t>>& plans) {
    std::vector<std::string> each;
    each.reserve(plans.size());
    for (const auto& plan : plans) each.push_back(fmt::format("[{}]", fmt::join(plan, ", ")));
    return fmt::format("[{}]", fmt::join(each, ", "));
}

}  // namespace

RacesPerSlot cup_races_per_slot(std::uint64_t cup_start_s, const SlotInfo& slot) {
    RacesPerSlot counts{};
    const std::uint64_t first = cup_start_s / slot_s * slot_s;
    for (std::size_t s = 0; s < cup_slots; ++s) {
        const std::uint64_t start = common::checked_add<std::uint64_t>(first, s * slot_s, knockout_overflow);
        const std::string& track = circuit_track(slot.circuit, start % 86400 / slot_s);
        counts[s] = count32(game::race::modes::slot_plan(author_ms_of(track)).size());
    }
    return counts;
}

Knockout Knockout::start(std::span<const std::string> entrants, const QualifyingBest& best,
                         std::uint64_t cup_start_s, const RacesPerSlot& races_per_slot) {
    std::vector<knock::Qualifier> qualifiers;
    qualifiers.reserve(entrants.size());
    for (const std::string& name : entrants) {
        knock::Qualifier q{name, std::vector<std::optional<game::race::RaceTime>>(qualifying_tracks)};
        if (const auto times = best.find(name); times != best.end())
            q.times.assign(times->second.begin(), times->second.end());
        qualifiers.push_back(std::move(q));
    }

    Knockout k;
    k.seeds = knock::seed(qualifiers);
    std::uint32_t rounds = 0;
    for (std::size_t s = 0; s < cup_slots; ++s) {
        k.first_rounds[s] = rounds;
        rounds = common::checked_add(rounds, races_per_slot[s], knockout_overflow);
    }
    for (std::size_t from = 0; from < k.seeds.size(); from += division_size) {
        const std::size_t to = std::min(from + division_size, k.seeds.size());
        k.divisions.emplace_back(k.seeds.begin() + static_cast<std::ptrdiff_t>(from),
                                 k.seeds.begin() + static_cast<std::ptrdiff_t>(to));
        std::vector<std::uint32_t> plan(rounds, 0);
        const auto out = knock::out_per_round(to - from, rounds);
        std::transform(out.begin(), out.end(), plan.begin(), count32);
        k.plans.push_back(std::move(plan));
        k.winners.push_back(to - from == 1 ? std::optional<std::string>(k.seeds[from]) : std::nullopt);
    }
    k.outs = k.plans.empty() ? std::vector<std::uint32_t>(rounds, 0) : k.plans.front();

    common::log::info("server::rooms",
                      "the cup of {} starts with {} drivers in {} divisions over {} rounds, knocking out {}",
                      cup_start_s, k.seeds.size(), k.divisions.size(), rounds, plans_text(k.plans));
    k.crown();
    return k;
}

std::vector<std::string> Knockout::still_in() const {
    std::vector<std::string> names;
    names.reserve(seeds.size());
    for (const std::string& name : seeds)
        if (!knocked_out.contains(name)) names.push_back(name);
    return names;
}

std::optional<std::size_t> Knockout::seed_of(std::string_view name) const {
    const auto found = std::find(seeds.begin(), seeds.end(), name);
    if (found == seeds.end()) return std::nullopt;
    return static_cast<std::size_t>(found - seeds.begin());
}

void Knockout::crown() {
    if (champion) return;
    if (std::any_of(winners.begin(), winners.end(), [](const auto& w) { return !w.has_value(); })) return;
    if (winners.empty()) return;
    champion = winners.front();
    common::log::info("server::rooms", "the cup is won by {}", *champion);
}

void Knockout::open_round(const SlotInfo& slot, std::uint32_t cup_slot, std::uint32_t race) {
    if (cup_slot >= first_rounds.size() || champion) return;
    if (common::checked_add(first_rounds[cup_slot], race, knockout_overflow) != races.size()) return;
    if (race >= slot.plan.size())
        common::panic(fmt::format("race {} of a slot plan of {} races is open", race, slot.plan.size()));
    const std::uint64_t start_ms =
        common::checked_mul<std::uint64_t>(slot.start_s(), 1000, knockout_overflow);
    Race next;
    next.times = slot.plan[race].offset(start_ms);
    for (std::string& name : still_in()) next.entrants.emplace(std::move(name), std::nullopt);
    races.push_back(std::move(next));
}

std::uint32_t Knockout::judge(std::uint64_t now_ms) {
    std::uint32_t count = 0;
    while (judged < races.size() && !champion) {
        const std::uint32_t i = judged;
        const Race& race = races[i];
        // The results period must be over.
        if (now_ms < race.times.end) break;
        // Seed positions break ties: in seed order the divisions list them.
        std::size_t position = 0;
        for (std::size_t d = 0; d < divisions.size(); position += divisions[d].size(), ++d) {
            if (winners[d]) continue;
            std::vector<knock::RoundEntry> entries;
            for (std::size_t k = 0; k < divisions[d].size(); ++k) {
                const std::string& name = divisions[d][k];
                if (knocked_out.contains(name)) continue;
                knock::RoundEntry entry{name, std::nullopt, position + k};
                if (const auto time = race.results.find(name); time != race.results.end())
                    entry.time = time->second;
                entries.push_back(std::move(entry));
            }
            if (i >= plans[d].size())
                common::panic(
                    fmt::format("round {} of a knockout of {} rounds is judged", i + 1, plans[d].size()));
            const std::size_t still = entries.size();
            const std::size_t out = std::min<std::size_t>(plans[d][i], still == 0 ? 0 : still - 1);
            const std::vector<std::string> order = knock::round_order(entries);
            for (std::size_t k = still - out; k < still; ++k) knocked_out.emplace(order[k], i + 1);
            std::vector<std::string> left;
            for (const std::string& name : divisions[d])
                if (!knocked_out.contains(name)) left.push_back(name);
            common::log::info("server::rooms", "cup round {} of {}, division {}: {} out, {} left", i + 1,
                              rounds(), d + 1, out, left.size());
            if (left.empty()) common::panic("a round never empties a division");
            // The best seed left wins a division that is down to one driver
            // or has run its last round.
            if (i + 1 == rounds() || left.size() < 2) winners[d] = left.front();
        }
        judged = i + 1;
        ++count;
        crown();
    }
    return count;
}

}  // namespace server::rooms
