#pragma once
// The plain values the update step's rows take, each a record of its own
// so that a row names it like any other: the client's running time (the
// game's own `now`, which the step's running-time row advances), the
// step's length and when the game started.
#include <chrono>

namespace client::app {

// The client's running time, s: the game's `now` itself.
struct Now {
    double& s;
};

// The update step's length, s.
struct StepLength {
    float s = 0.0f;
};

// When the game started on the monotonic clock (a scenario's timeline counts from it).
struct StartedAt {
    std::chrono::steady_clock::time_point at;
};

}  // namespace client::app
