#include "game/race/slot_plan.hpp"

#include "common/numeric.hpp"

namespace game::race::modes {
namespace {

constexpr const char* timetable_overflow = "a race timetable overflows 64 bits of milliseconds";

}  // namespace

RaceTimes RaceTimes::offset(std::uint64_t base) const {
    return RaceTimes{common::checked_add(grid, base, timetable_overflow),
                     common::checked_add(go, base, timetable_overflow),
                     common::checked_add(results, base, timetable_overflow),
                     common::checked_add(end, base, timetable_overflow)};
}

std::uint64_t race_ms(std::uint64_t author_ms) {
    const std::uint64_t x = common::checked_mul<std::uint64_t>(author_ms, 15, timetable_overflow) / 10;
    return (x / 1000 + (x % 1000 != 0 ? 1 : 0)) * 1000;
}

std::vector<RaceTimes> slot_plan(std::uint64_t author_ms) {
    const std::uint64_t race = race_ms(author_ms);
    const std::uint64_t slot = common::checked_add(race, grid_ms + results_ms, timetable_overflow);
    const std::uint64_t count = slot <= racing_part_ms ? racing_part_ms / slot : 0;
    const std::uint64_t first_grid = block_ms - count * slot;
    std::vector<RaceTimes> plan;
    plan.reserve(count);
    for (std::uint64_t k = 0; k < count; ++k) {
        const std::uint64_t grid = first_grid + k * slot;
        const std::uint64_t go = grid + grid_ms;
        plan.push_back(RaceTimes{grid, go, go + race, go + race + results_ms});
    }
    return plan;
}

}  // namespace game::race::modes
