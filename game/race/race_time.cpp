#include "game/race/race_time.hpp"

#include <cmath>

#include "common/panic.hpp"
#include "common/text.hpp"

namespace game::race {
namespace {

__extension__ using u128 = unsigned __int128;

constexpr double two_to_64 = 18446744073709551616.0;

// Ticks and fraction to units in double precision, in this exact order, so
// every machine rounds the same way.
RaceTime from_ticks_and_fraction(std::uint64_t ticks, double fraction) {
    const double units = std::floor((static_cast<double>(ticks) + fraction) * 50.0 + 0.5);
    if (units >= two_to_64) {
        common::panic(
            fmt::format("race time overflow: {} ticks and {}", ticks, common::fixed_decimals(fraction, 6)));
    }
    return RaceTime{static_cast<std::uint64_t>(units)};
}

}  // namespace

RaceTime RaceTime::from_ticks(std::uint64_t ticks) {
    return from_ticks_and_fraction(ticks, 0.0);
}

RaceTime RaceTime::at_fraction(std::uint64_t ticks, sim::Fixed tick_fraction) {
    const double fraction = tick_fraction.to_f64();
    // Written so that a non-number fails too.
    if (!(fraction >= 0.0 && fraction <= 1.0)) {
        common::panic(fmt::format("fraction of a tick {} is outside 0 to 1 (after {} ticks)",
                                  common::fixed_decimals(fraction, 6), ticks));
    }
    return from_ticks_and_fraction(ticks, fraction);
}

RaceTime RaceTime::scaled(std::uint64_t num, std::uint64_t den) const {
    if (den == 0)
        common::panic(fmt::format("race time scaled by a zero denominator: {} * {} / 0", *this, num));
    const u128 quotient = static_cast<u128>(units) * num / den;
    if (quotient > UINT64_MAX)
        common::panic(fmt::format("race time overflow: {} * {} / {}", *this, num, den));
    return RaceTime{static_cast<std::uint64_t>(quotient)};
}

std::string to_string(RaceTime time) {
    const std::uint64_t t = time.units;
    return fmt::format("{}:{:02}.{:04}", t / 600000, (t / 10000) % 60, t % 10000);
}

std::string format_time(RaceTime time) {
    return to_string(time);
}

std::string format_delta(RaceTime a, RaceTime b) {
    const char sign = a >= b ? '+' : '-';
    const std::uint64_t d = a >= b ? a.units - b.units : b.units - a.units;
    if (d < 600000) return fmt::format("{}{}.{:04}", sign, d / 10000, d % 10000);
    return fmt::format("{}{}", sign, RaceTime{d});
}

std::string debug(RaceTime time) {
    return fmt::format("RaceTime({})", time.units);
}

}  // namespace game::race
