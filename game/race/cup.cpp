#include "game/race/cup.hpp"

#include "common/numeric.hpp"
#include "common/panic.hpp"

namespace game::race {

Cup Cup::at(std::uint64_t now_s) {
    const std::uint64_t day = now_s / seconds_per_day;
    for (std::uint64_t d = day; d <= day + 1; ++d) {
        for (std::uint64_t hour : start_hours) {
            const std::uint64_t start = common::checked_add(
                common::checked_mul(d, seconds_per_day, "a cup starts within a day of any moment"),
                hour * 3600, "a cup starts within a day of any moment");
            if (start <= now_s && now_s - start < length_s) return Cup{Running, start};
            if (start > now_s) return Cup{now_s >= start - qualifying_s ? Qualifying : Later, start};
        }
    }
    common::panic("a cup starts within a day of any moment");
}

}  // namespace game::race
