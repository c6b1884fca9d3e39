#include "game/sim/features/timing.hpp"

#include "common/numeric.hpp"
#include "common/panic.hpp"
#include "game/sim/features/index.hpp"

namespace game::sim::features::timing {
namespace {

bool source_happened(const After& after, std::span<const TimerRun> timers,
                     std::span<const Shared<bodies::PieceRun>> pieces) {
    if (after.kind == After::Kind::Piece)
        return pieces[checked_index(after.index, pieces.size(), "piece")]->released;
    return timers[checked_index(after.index, timers.size(), "timer")].fired;
}

bool body_inside(const track::Obb& box, std::span<const Shared<bodies::PieceRun>> pieces) {
    for (const Shared<bodies::PieceRun>& piece : pieces) {
        for (const bodies::BodyState& body : piece->bodies) {
            if (!body.lost && box.contains(body.position)) return true;
        }
    }
    return false;
}

// The tick the timer is armed at, when it is armed by now.
std::optional<std::uint64_t> armed_at(const TimerSpec& timer, const TimerRun& now,
                                      std::span<const TimerRun> timers,
                                      std::span<const Shared<bodies::PieceRun>> pieces, std::uint64_t t) {
    if (now.started) return now.start;
    if (timer.after && source_happened(*timer.after, timers, pieces)) return t;
    if (timer.at && t >= *timer.at) return *timer.at;
    if (timer.trigger && body_inside(*timer.trigger, pieces)) return t;
    return std::nullopt;
}

}  // namespace

std::optional<TimerRun> next(const TimerSpec& timer, std::size_t index, std::span<const TimerRun> timers,
                             std::span<const Shared<bodies::PieceRun>> pieces, std::uint64_t t) {
    const TimerRun& now = timers[checked_index(index, timers.size(), "timer")];
    const std::optional<std::uint64_t> armed = armed_at(timer, now, timers, pieces, t);
    if (!armed) return std::nullopt;
    const std::uint64_t h = *armed;
    const bool same_start = now.started && now.start == h;
    const TimerRun waiting{.started = true, .start = h, .fired = now.fired, .last = now.last};
    const TimerRun firing{.started = true, .start = h, .fired = true, .last = t};
    const std::uint64_t due = common::checked_add(h, timer.delay, "a timer's due tick overflows");
    if (t < due) return same_start ? std::nullopt : std::optional(waiting);
    if (timer.every) {
        const std::uint64_t period = *timer.every;
        if (period == 0) common::panic("a timer repeats with a period of zero ticks");
        if ((t - due) % period == 0)
            return (same_start && now.fired && now.last == t) ? std::nullopt : std::optional(firing);
        return same_start ? std::nullopt : std::optional(waiting);
    }
    if (now.fired) return same_start ? std::nullopt : std::optional(waiting);
    return firing;
}

bool fired_just_before(const TimerRun& timer, std::uint64_t t) {
    return timer.fired && t >= 1 && timer.last == t - 1;
}

}  // namespace game::sim::features::timing
