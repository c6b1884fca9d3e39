#pragma once
// Waiting for worker threads in tests that run the loop's passes
// themselves: the step is repeated until what it waits for has happened.
// The workers' processor time is the progress (a map read or a re-drive that
// a busy machine starves is slower, but moves), so a wait gives up once the
// workers have used none for its stall, by default NO_PROGRESS.

#include <chrono>
#include <thread>

#include "server/tests/support/progress.hpp"

namespace server::testing {

// Calls `step` about every millisecond until `done` holds; false when the
// other threads have used no processor time for `stall`.
template <class Done, class Step>
bool step_until(Done done, Step step, std::chrono::milliseconds stall = NO_PROGRESS) {
    return wait_on_progress(done, other_threads_ticks, stall, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        step();
    });
}

}  // namespace server::testing
