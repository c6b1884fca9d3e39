#pragma once
// Waiting in tests for another thread or process: a wait goes on while what
// it watches moves, and gives up once nothing has moved for its stated time.
// CI runs on busy two-core machines under the sanitizers, where a server may
// take seconds over what an idle machine does in milliseconds: such a run is
// slower but passes, while a server that stops answering (stopped, blocked,
// gone) still fails within the stall of its last sign of life.
//
//     const bool came = wait_on_progress([&] { return log.has("ready"); },
//                                        [&] { return log.lines().size(); },
//                                        NO_PROGRESS, [] { std::this_thread::sleep_for(5ms); });

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

namespace server::testing {

// How long a wait lets nothing move before it gives up, unless a test says
// otherwise: five times the server's 6 s of reliable resends, and three times
// the longest quiet spans a server keeps on purpose (a 10 s window of capped
// log lines, a 10 s call to the records service), so that a sanitizer run on
// a busy machine that holds a thread for seconds is not taken for a stuck
// server. Waits that succeed end as soon as they can, so the figure costs
// only the runs that fail.
inline constexpr std::chrono::milliseconds NO_PROGRESS{30'000};

// Bounds even a wait that keeps moving without ever arriving (a server that
// answers forever but never what is waited for).
inline constexpr std::chrono::minutes HANG_GUARD{10};

// Calls `step` until `done` holds; false once `mark` (a count that grows
// with every sign of progress) has not changed for `stall`, or the hang
// guard has passed. `step` does the waiting (a sleep, a pump of a socket).
template <class Done, class Mark, class Step>
bool wait_on_progress(Done done, Mark mark, std::chrono::milliseconds stall, Step step) {
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    auto moved = started;
    auto last = mark();
    for (;;) {
        if (done()) return true;
        const auto now = Clock::now();
        if (const auto seen = mark(); seen != last) {
            last = seen;
            moved = now;
        }
        if (now - moved >= stall || now - started >= HANG_GUARD) return false;
        step();
    }
}

// A wait for one answer, with nothing to see on the way: the stall is the
// time since it began.
template <class Done, class Step>
bool wait_for_answer(Done done, std::chrono::milliseconds stall, Step step) {
    return wait_on_progress(
        done, [] { return 0; }, stall, step);
}

// The processor time a process has used so far, in clock ticks (user and
// system), or none once it is gone: a process busy loading is making
// progress even when it writes nothing, and one that is stopped or blocked
// is not.
std::optional<std::uint64_t> processor_ticks(pid_t pid);

// The processor time every thread of this process but the caller's has
// used, in clock ticks: the progress of workers (a map read, a re-drive, a
// call to a service) that a test waits on from its own thread. Only for
// tests that run no server loop of their own, whose turns would count too.
std::uint64_t other_threads_ticks();

}  // namespace server::testing
