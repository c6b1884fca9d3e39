#include "game/race/clock.hpp"

#include <atomic>
#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "common/numeric.hpp"
#include "common/panic.hpp"

namespace game::race {
namespace {

// Written once, then read without locking: `ready` is published after
// `value`, and `once` makes a racing second caller wait for the first.
struct ClockCell {
    std::once_flag once;
    Clock value;
    std::atomic<bool> ready{false};
};

ClockCell& clock_cell() {
    static ClockCell cell;
    return cell;
}

// A plain real-time clock reads within a second of the real time.
bool reads_real_time(const Clock& clock) {
    const std::uint64_t a = clock.game_anchor_ms;
    const std::uint64_t b = clock.real_anchor_ms;
    return clock.rate == 1 && (a > b ? a - b : b - a) <= 999;
}

}  // namespace

Clock Clock::from_options(std::optional<std::uint64_t> start_s, std::optional<std::uint32_t> rate,
                          std::optional<std::uint64_t> anchor_ms) {
    const std::uint32_t pace = rate.value_or(1);
    if (pace == 0) common::panic("--clock-rate must be at least 1, the wall clock's own pace");
    if (start_s) {
        const std::uint64_t game =
            common::checked_mul<std::uint64_t>(*start_s, 1000, "--clock-start lies beyond the clock's range");
        return Clock{anchor_ms ? *anchor_ms : clock::real_ms(), game, pace};
    }
    if (anchor_ms) {
        common::panic("--clock-anchor says when the clock reads --clock-start, so it needs --clock-start");
    }
    const std::uint64_t real = clock::real_ms();
    const std::uint64_t game = clock::real_ms();
    return Clock{real, game, pace};
}

std::uint64_t Clock::now_ms() const {
    return reading_at(clock::real_ms());
}

std::uint64_t Clock::reading_at(std::uint64_t real_ms) const {
    const std::uint64_t elapsed = real_ms > real_anchor_ms ? real_ms - real_anchor_ms : 0;
    const std::uint64_t scaled =
        common::checked_mul<std::uint64_t>(elapsed, rate, "the game clock ran past its range");
    return common::checked_add(game_anchor_ms, scaled, "the game clock ran past its range");
}

std::string debug(const Clock& clock) {
    return fmt::format("Clock {{ real_anchor_ms: {}, game_anchor_ms: {}, rate: {} }}", clock.real_anchor_ms,
                       clock.game_anchor_ms, clock.rate);
}

namespace clock {

std::uint64_t real_ms() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    if (since_epoch.count() < 0) common::panic("the clock is after 1970");
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

bool agree(const Clock& first, const Clock& second) {
    return first == second || (reads_real_time(first) && reads_real_time(second));
}

void set(const Clock& clock) {
    ClockCell& cell = clock_cell();
    bool stored = false;
    std::call_once(cell.once, [&] {
        cell.value = clock;
        cell.ready.store(true, std::memory_order_release);
        stored = true;
    });
    if (stored) return;
    if (!cell.ready.load(std::memory_order_acquire)) common::panic("the clock was just found set");
    if (!agree(cell.value, clock)) {
        common::panic(fmt::format("the clock is set once, at start: first {}, then {}", debug(cell.value),
                                  debug(clock)));
    }
}

Clock current() {
    const ClockCell& cell = clock_cell();
    if (cell.ready.load(std::memory_order_acquire)) return cell.value;
    return Clock::real_time();
}

GameMs reading() {
    return GameMs{current().now_ms()};
}

}  // namespace clock

}  // namespace game::race
