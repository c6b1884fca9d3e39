// Stopping on SIGTERM and SIGINT within a moment, whatever the game is busy
// with. The signal asks the window to close, as its close button does, so the
// settings are flushed and the room is left on the main thread's way out. A
// main thread that does not get out within the grace (a frame that takes
// seconds on a software renderer, a long load) is not waited for: the
// process ends then, as a stop asked for ends.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace client::app::start {

inline constexpr std::chrono::milliseconds STOP_GRACE{1500};

class StopWatch {
public:
    struct Hooks {
        std::function<void()> ask_to_close;  // on the watch's thread, once a signal came
        std::function<void(int)> overdue;    // the signal's number, once the grace is over
    };

    StopWatch(Hooks hooks, std::chrono::milliseconds grace);
    ~StopWatch();  // the main thread got out: nothing more is done, and the signals are the system's again
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

    // Safe in a signal handler: it only stores the number.
    void signalled(int signal) noexcept { signal_.store(signal, std::memory_order_relaxed); }

private:
    void watch();

    Hooks hooks_;
    std::chrono::milliseconds grace_;
    std::atomic<int> signal_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

// Routes SIGTERM and SIGINT to `watch` until `uninstall_stop_signals` or the
// watch's end. Made
// before the window, so that the window library leaves them to the game.
void install_stop_signals(StopWatch& watch);
void uninstall_stop_signals();

// The game's own watch: the window is asked to close; past the grace the
// process ends at once, with the closing line and status 0 of any stop.
StopWatch::Hooks game_stop_hooks();

}  // namespace client::app::start
