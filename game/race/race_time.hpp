#pragma once
// Race time: the one measure of a run's clock, an exact count of
// ten-thousandths of a second. A tick (5 ms) is 50 units, so every peer that
// simulates the same run stamps the same times. Nothing here wraps: a time
// that would not fit stops the program.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "common/own_text.hpp"

#include "game/sim/num/fixed.hpp"

namespace game::race {

struct RaceTime {
    std::uint64_t units = 0;  // 1/10000 s

    static constexpr std::uint64_t units_per_second = 10000;
    static constexpr std::uint64_t units_per_tick = 50;

    // The time at the end of tick number `ticks`.
    static RaceTime from_ticks(std::uint64_t ticks);
    // A moment `fraction` (0 to 1) of the way into the tick after `ticks`
    // whole ticks, to the nearest unit, halves going up.
    static RaceTime at_fraction(std::uint64_t ticks, sim::Fixed fraction);

    // self × num / den, the remainder dropped; the product is exact.
    RaceTime scaled(std::uint64_t num, std::uint64_t den) const;

    friend constexpr auto operator<=>(RaceTime, RaceTime) = default;
};

// "m:ss.tttt", minutes not wrapped at the hour: 754321 → "1:15.4321".
std::string to_string(RaceTime time);
std::string format_time(RaceTime time);
// The signed difference a − b: "+1.2345" under a minute, "-1:02.0000" beyond.
std::string format_delta(RaceTime a, RaceTime b);
// The signed difference a − b as a value that formats as `format_delta`.
struct RaceDelta {
    RaceTime a;
    RaceTime b;
};
// "RaceTime(754321)".
std::string debug(RaceTime time);

}  // namespace game::race

template <>
struct std::hash<game::race::RaceTime> {
    std::size_t operator()(game::race::RaceTime time) const noexcept {
        return std::hash<std::uint64_t>{}(time.units);
    }
};

template <>
struct fmt::formatter<game::race::RaceTime> : fmt::formatter<std::string> {
    auto format(game::race::RaceTime time, format_context& ctx) const {
        return fmt::formatter<std::string>::format(game::race::to_string(time), ctx);
    }
};

template <>
struct fmt::formatter<game::race::RaceDelta> : fmt::formatter<std::string> {
    auto format(game::race::RaceDelta delta, format_context& ctx) const {
        return fmt::formatter<std::string>::format(game::race::format_delta(delta.a, delta.b), ctx);
    }
};

// A time and a difference of times format as digits and signs alone.
template <>
inline constexpr bool common::own_argument<game::race::RaceTime> = true;
template <>
inline constexpr bool common::own_argument<game::race::RaceDelta> = true;
