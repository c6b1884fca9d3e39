#include "server/rooms/slot_info.hpp"

#include <fmt/format.h>

#include "common/log.hpp"
#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/race/campaign.hpp"

namespace server::rooms {
namespace {

constexpr const char* slot_overflow = "a slot's time overflows 64 bits";
constexpr std::uint64_t circuit_length = 5;

}  // namespace

const std::string& circuit_track(const game::race::circuit::Circuit& circuit, std::uint64_t slot) {
    if (circuit.size() != circuit_length) {
        std::string names;
        for (const std::string& name : circuit) {
            if (!names.empty()) names += ", ";
            names += fmt::format("\"{}\"", name);
        }
        common::panic(fmt::format("a circuit is a track of every tier, not [{}]", names));
    }
    return circuit[circuit_track_number(slot)];
}

std::uint64_t author_ms_of(std::string_view track) {
    for (const auto& map : game::race::circuit::index().maps)
        if (map.id == track) return map.author_ms;
    common::panic(fmt::format("campaign track {} is not in the released index", track));
}

std::uint64_t slot_start_s(std::uint64_t day, std::uint64_t slot) {
    return common::checked_add(common::checked_mul<std::uint64_t>(day, 86400, slot_overflow),
                               common::checked_mul(slot, slot_s, slot_overflow), slot_overflow);
}

std::uint64_t circuit_track_number(std::uint64_t slot) {
    const std::uint64_t base = slot < 13 ? 0 : slot < 61 ? 13 : slot < 109 ? 61 : 109;
    return (slot - base) % circuit_length;
}

PlanPosition position_in(const std::vector<game::race::modes::RaceTimes>& plan, std::uint64_t elapsed_ms) {
    using Part = PlanPosition::Part;
    for (std::uint32_t i = 0; i < plan.size(); ++i) {
        const auto& race = plan[i];
        // Races follow one another without gaps, so only the warm-up lies
        // before a grid.
        if (elapsed_ms < race.grid) break;
        if (elapsed_ms < race.go) return PlanPosition{Part::Grid, i, &race};
        if (elapsed_ms < race.results) return PlanPosition{Part::Race, i, &race};
        if (elapsed_ms < race.end) return PlanPosition{Part::Results, i, &race};
    }
    return PlanPosition{};
}

common::Result<SlotInfo> SlotInfo::make(std::uint64_t day, std::uint64_t slot, const Circuits& circuits) {
    const auto today = circuits.find(day);
    if (today == circuits.end())
        return common::fail(
            fmt::format("the circuit of day {} was never drawn, so slot {} of it has no track", day, slot));

    SlotInfo info;
    info.day = day;
    info.slot = slot;
    info.track = circuit_track(today->second, slot);
    info.circuit = today->second;
    info.author_ms = author_ms_of(info.track);

    const std::uint64_t next_start = common::checked_add(slot_start_s(day, slot), slot_s, slot_overflow);
    const std::uint64_t next_day = next_start / 86400;
    const std::uint64_t next_slot = next_start % 86400 / slot_s;
    if (const auto tomorrow = circuits.find(next_day); tomorrow != circuits.end())
        info.next_track = circuit_track(tomorrow->second, next_slot);
    else
        common::log::error(
            "server::rooms",
            "the circuit of day {} is not drawn yet, so the track after slot {} of day {} is not known",
            next_day, slot, day);

    info.plan = game::race::modes::slot_plan(info.author_ms);
    return info;
}

std::uint64_t SlotInfo::start_s() const {
    return slot_start_s(day, slot);
}

std::uint64_t SlotInfo::end_ms(std::uint64_t day, std::uint64_t slot) {
    return common::checked_mul<std::uint64_t>(
        common::checked_add(slot_start_s(day, slot), slot_s, slot_overflow), 1000, slot_overflow);
}

}  // namespace server::rooms
