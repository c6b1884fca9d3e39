#pragma once
// The circuits a rotation server keeps drawn: today's and tomorrow's (and
// yesterday's, until the day after), so that every slot of the day, and the
// slot after the day's last, finds its track. Owned by the server loop;
// `maintain` runs once per pass and never waits: an official server's draw
// runs on a thread "draw-<day>" of its own, and the loop only looks whether
// its answer came.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "common/error.hpp"
#include "server/official/official.hpp"
#include "server/rooms/slot_info.hpp"
#include "server/rotation/circuit_draw.hpp"
#include "server/session/channel.hpp"

namespace server::rotation {

using Instant = std::chrono::steady_clock::time_point;

// A failed draw is tried again this long after.
inline constexpr auto DRAW_RETRY = std::chrono::seconds(60);

// The day number of a moment of the game clock.
inline std::uint64_t day_of(std::uint64_t game_ms) {
    return game_ms / 86'400'000;
}

struct Draws {
    using Answer = common::Result<Circuit>;
    struct InFlight {
        std::uint64_t day = 0;
        session::Receiver<Answer> answer;
    };

    rooms::Circuits circuits;
    std::optional<std::shared_ptr<const official::Official>> official;
    std::optional<InFlight> in_flight;
    Instant next_attempt;  // no draw starts before it

    // Takes a finished draw, forgets the days before yesterday and starts the
    // draw of today or tomorrow when one is missing. `today` is the game
    // clock's day number at `now`.
    void maintain(Instant now, std::uint64_t today);
};

// Today's circuit before the loop starts: `draw_day` until it succeeds, each
// failure logged and followed by `wait(DRAW_RETRY)`. Nothing when `wait`
// says the server is to stop instead. The draws hold that one circuit and may
// start the next at `now`.
std::optional<Draws> first_draws(std::optional<std::shared_ptr<const official::Official>> official,
                                 std::uint64_t today, Instant now,
                                 const std::function<bool(std::chrono::seconds)>& wait);

}  // namespace server::rotation
