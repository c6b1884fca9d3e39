#pragma once
// One ten-minute slot of the daily rotation. A day of the shared clock has
// 144 slots; each plays one track of the day's circuit (five tracks, one per
// tier) and carries the timetable of the races that rounds, teams and cup
// rooms drive in it. The circuit's tracks play in their stored order, one a
// slot, starting over at slots 13, 61 and 109 (02:10, 10:10 and 18:10 UTC) so
// that the fifty minutes of each cup play the five tracks in order.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "game/race/circuit.hpp"
#include "game/race/slot_plan.hpp"

namespace server::rooms {

// The circuits drawn so far, by day number.
using Circuits = std::map<std::uint64_t, game::race::circuit::Circuit>;

inline constexpr std::uint64_t slot_s = 600;
inline constexpr std::uint64_t slots_per_day = 144;

struct SlotInfo {
    std::string track;
    std::string next_track;                          // empty while the next slot's day has no circuit yet
    std::vector<game::race::modes::RaceTimes> plan;  // ms from the slot's start; maybe empty
    game::race::circuit::Circuit circuit;            // the day's five tracks, in stored order
    std::uint64_t day = 0;
    std::uint64_t slot = 0;       // 0 to 143
    std::uint64_t author_ms = 0;  // the author time of `track`

    // The slot of a day, from the circuits drawn so far. A day that was never
    // drawn is an error (the rotation keeps its slot and tries again); a
    // circuit that is not five tracks, or a track the campaign does not
    // release, is a broken promise of the circuit draw and stops the program.
    static common::Result<SlotInfo> make(std::uint64_t day, std::uint64_t slot, const Circuits& circuits);

    // The slot's start in seconds of the shared clock.
    std::uint64_t start_s() const;
    // The slot's end in ms of the shared clock.
    static std::uint64_t end_ms(std::uint64_t day, std::uint64_t slot);

    bool operator==(const SlotInfo&) const = default;
};

// Which of the circuit's tracks, counted from 0, a slot of the day plays.
std::uint64_t circuit_track_number(std::uint64_t slot);

// The circuit's track for a slot of the day; a circuit that is not five
// tracks stops the program.
const std::string& circuit_track(const game::race::circuit::Circuit& circuit, std::uint64_t slot);

// The author time of a released track; a track the campaign does not release
// stops the program.
std::uint64_t author_ms_of(std::string_view track);

// The start, in seconds of the shared clock, of a slot of a day.
std::uint64_t slot_start_s(std::uint64_t day, std::uint64_t slot);

// Where a moment stands in a slot plan: on the grid, in the race or in the
// results of one race, or outside every race (the warm-up before the first
// grid, or past the last race).
struct PlanPosition {
    enum class Part : std::uint8_t { Outside, Grid, Race, Results };
    Part part = Part::Outside;
    std::uint32_t race = 0;                               // 0 when outside
    const game::race::modes::RaceTimes* times = nullptr;  // the race's offsets; null when outside

    bool operator==(const PlanPosition&) const = default;
};

// `elapsed_ms` counts from the slot's start.
PlanPosition position_in(const std::vector<game::race::modes::RaceTimes>& plan, std::uint64_t elapsed_ms);

}  // namespace server::rooms
