#include "game/sim/movers/profile.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/sim/num/dmath.hpp"

namespace game::sim::movers {

namespace {

constexpr Fixed pi(3.141592653589793);
constexpr Fixed half_pi(1.5707963267948966);
using dmath::two_pi;

// The stage's length in seconds.
Fixed seconds_of(const Stage& stage) {
    return Fixed(static_cast<double>(stage.ticks)) / Fixed(200.0);
}

}  // namespace

std::string_view stage_word(StageKind kind) {
    switch (kind) {
        case StageKind::Hold:
            return "hold";
        case StageKind::Ease:
            return "ease";
        case StageKind::Slam:
            return "slam";
        case StageKind::Shake:
            return "shake";
    }
    common::panic("a stage kind is one of hold, ease, slam and shake");
}

Sample shaped(const Stage& stage, Fixed from, Fixed b) {
    const Fixed delta = stage.target - from;
    switch (stage.kind) {
        case StageKind::Hold:
            return {from, Fixed(0.0)};
        case StageKind::Ease: {
            const dmath::SinCos turn = dmath::sin_cos(b * pi);
            const Fixed value = from + ((Fixed(1.0) - turn.cos) * Fixed(0.5)) * delta;
            const Fixed rate = ((half_pi * delta) * turn.sin) / seconds_of(stage);
            return {value, rate};
        }
        case StageKind::Slam: {
            const Fixed value = from + (delta * b) * b;
            const Fixed rate = ((delta * Fixed(2.0)) * b) / seconds_of(stage);
            return {value, rate};
        }
        case StageKind::Shake: {
            Stage eased = stage;
            eased.kind = StageKind::Ease;
            const Sample ease = shaped(eased, from, b);
            const Fixed m = Fixed(static_cast<double>(stage.cycles)) * two_pi;
            const dmath::SinCos wobble = dmath::sin_cos(m * b);
            const dmath::SinCos turn = dmath::sin_cos(b * pi);
            const Fixed value = ease.value + (stage.size * wobble.sin) * turn.sin;
            const Fixed rate =
                ease.rate + ((((pi * wobble.sin) * turn.cos) + ((m * wobble.cos) * turn.sin)) * stage.size) /
                                seconds_of(stage);
            return {value, rate};
        }
    }
    common::panic("a stage kind is one of hold, ease, slam and shake");
}

Sample Profile::sample(std::uint64_t substep) const {
    std::uint64_t start = 0;
    Fixed from(0.0);
    for (std::size_t i = 0; i < count && i < max_stages; ++i) {
        const Stage& stage = stages[i];
        const std::uint64_t length = std::uint64_t{stage.ticks} * substeps_per_tick;
        const std::uint64_t end = start + length;
        if (substep < end) {
            const Fixed b = Fixed(static_cast<double>(substep - start)) / Fixed(static_cast<double>(length));
            return shaped(stage, from, b);
        }
        if (stage.kind != StageKind::Hold) from = stage.target;
        start = end;
    }
    common::panic(fmt::format("{} substeps is past the {} in a cycle of this profile", substep, start));
}

std::uint64_t Profile::ticks() const {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < count && i < max_stages; ++i) total += stages[i].ticks;
    return total;
}

Fixed Profile::top_rate() const {
    Fixed prev(0.0);
    Fixed largest(0.0);
    for (std::size_t i = 0; i < count && i < max_stages; ++i) {
        const Stage& stage = stages[i];
        if (stage.kind == StageKind::Hold) continue;  // bound 0, and the value stays
        const Fixed l = (stage.target - prev).abs();
        const Fixed seconds = seconds_of(stage);
        const Fixed base = (l * half_pi) / seconds;
        Fixed bound = base;
        if (stage.kind == StageKind::Slam) bound = (l * Fixed(2.0)) / seconds;
        if (stage.kind == StageKind::Shake) {
            const Fixed cycles(static_cast<double>(stage.cycles));
            bound = (stage.size * (cycles * two_pi + pi)) / seconds + base;
        }
        largest = largest.max(bound);
        prev = stage.target;
    }
    return largest * Fixed(1.0001);
}

}  // namespace game::sim::movers
