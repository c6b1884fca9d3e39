#pragma once
// Waiting for worker threads in tests: the loop's step is repeated until
// what it waits for has happened, for at most a bound far above what a busy
// machine needs.

#include <chrono>
#include <thread>

namespace server::testing {

// Calls `step` about every millisecond until `done` holds; false when ten
// seconds pass first.
template <class Done, class Step>
bool step_until(Done done, Step step) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        step();
    }
    return true;
}

}  // namespace server::testing
