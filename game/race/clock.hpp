#pragma once
// The shared game clock: milliseconds since the Unix epoch that every
// wall-clock decision reads (room slots, cups, the day's circuit), so that a
// client and a server given the same clock numbers agree on the time. It is
// normally the real time; for development it can start at another moment and
// run faster than real time.

#include <cstdint>
#include <optional>
#include <string>

namespace game::race {

struct Clock {
    std::uint64_t real_anchor_ms = 0;  // a real moment, ms since the epoch
    std::uint64_t game_anchor_ms = 0;  // what the clock reads at that moment
    std::uint32_t rate = 1;            // game ms per real ms, at least 1

    // The clock that reads the real time.
    static constexpr Clock real_time() { return Clock{0, 0, 1}; }

    // From the client's --clock-start (Unix seconds), --clock-rate and
    // --clock-anchor (Unix ms, when the clock reads the start).
    static Clock from_options(std::optional<std::uint64_t> start_s, std::optional<std::uint32_t> rate,
                              std::optional<std::uint64_t> anchor_ms);

    // The game time now.
    std::uint64_t now_ms() const;
    // The game time at a given real moment: the anchor plus the real time
    // passed since it (none before it), times the rate.
    std::uint64_t reading_at(std::uint64_t real_ms) const;

    friend constexpr bool operator==(const Clock&, const Clock&) = default;
};

// A reading of the shared game clock, in its ms. What is measured from one
// is measured on that clock, at its start and rate: a reading of the real
// time is another type, so the two cannot be subtracted from each other.
struct GameMs {
    std::uint64_t ms = 0;

    // The clock's ms from this reading to `later`; 0 when `later` is before it.
    constexpr std::uint64_t until(GameMs later) const { return later.ms > ms ? later.ms - ms : 0; }

    friend constexpr bool operator==(const GameMs&, const GameMs&) = default;
};

// "Clock { real_anchor_ms: 1, game_anchor_ms: 2, rate: 3 }".
std::string debug(const Clock& clock);

namespace clock {

// The system's real time in whole ms since the Unix epoch.
std::uint64_t real_ms();

// Sets the process-wide clock. Only the first call stores; a later call must
// bring an agreeing clock (the same one, or another plain real-time clock of
// rate 1 whose anchors lie within a second of each other), or the program stops.
void set(const Clock& clock);

// The process-wide clock, or the real-time clock while none is set.
Clock current();

// The process-wide clock's reading now.
GameMs reading();

// Whether two clocks read the same time, as `set` judges it.
bool agree(const Clock& first, const Clock& second);

}  // namespace clock

}  // namespace game::race
