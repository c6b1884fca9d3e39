#pragma once
// The timetable of a room: the shared clock is cut into ten-minute blocks,
// each block belongs to one track, and its races are packed against the end
// of the block, each slot a 3 s grid, the race and 10 s of results.

#include <cstdint>
#include <vector>

namespace game::race::modes {

// The four marks of one slot, in ms from the start of its block (or, after
// `offset`, on the shared clock).
struct RaceTimes {
    std::uint64_t grid = 0;     // the grid opens
    std::uint64_t go = 0;       // the race starts
    std::uint64_t results = 0;  // the race closes, results show
    std::uint64_t end = 0;      // the slot ends; the next slot's grid

    // The same slot with `base` added to every mark.
    RaceTimes offset(std::uint64_t base) const;

    bool operator==(const RaceTimes&) const = default;
};

inline constexpr std::uint64_t block_ms = 600000;
inline constexpr std::uint64_t racing_part_ms = 480000;  // the slots fit into the block's last 8 minutes
inline constexpr std::uint64_t grid_ms = 3000;
inline constexpr std::uint64_t results_ms = 10000;

// A race's length: one and a half author times, up to a whole second.
std::uint64_t race_ms(std::uint64_t author_ms);

// The slots of one block for a track, in time order; empty when not even one fits.
std::vector<RaceTimes> slot_plan(std::uint64_t author_ms);

}  // namespace game::race::modes
