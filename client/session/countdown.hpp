#pragma once
// The countdown before a run's green light, as the session keeps it: when it
// ends, whether it was begun (solo, or in a room whose phase counts down),
// whether it is the room's longer one, how far the announcer and HUD have
// called it, and the engine revved on the grid meanwhile. Part of the
// session's run (`ThisRun::countdown`), so every new run starts without
// one; begun as play begins or a room's run starts.

#include <cstdint>
#include <optional>

#include "client/session/frame/grid_preview.hpp"

namespace client::session {

struct Countdown {
    double until = 0.0;       // s of the running time: the countdown's end; 0 without one
    bool running = false;     // the countdown is shown
    bool in_room = false;     // the room's countdown, waiting on the voice
    std::uint64_t shown = 0;  // the last number counted
    std::optional<frame::GridPreview> grid_preview;  // the engine revved while the run waits at the start
};

}  // namespace client::session
