#pragma once
// The time source of the engine's loops: the monotonic clock and a sleep on
// it, unless a test hands in its own (a fake clock whose sleep moves it on).

#include <chrono>
#include <functional>
#include <thread>

namespace kelvane_impl::engine {

using Instant = std::chrono::steady_clock::time_point;

struct LoopClock {
    std::function<Instant()> now = [] { return std::chrono::steady_clock::now(); };
    // Sleeps the whole duration (a signal does not cut it short).
    std::function<void(std::chrono::nanoseconds)> sleep = [](std::chrono::nanoseconds d) {
        std::this_thread::sleep_for(d);
    };
};

// `to − from` in seconds, 0 when the clock went back.
inline float seconds_between(Instant from, Instant to) {
    if (to < from) return 0.0f;
    const auto d = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from);
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
    return static_cast<float>(whole.count()) + static_cast<float>((d - whole).count()) / 1'000'000'000.0f;
}

// The time since `start` on the monotonic clock, 0 when it went back.
inline std::chrono::nanoseconds elapsed_since(std::chrono::steady_clock::time_point start) {
    const auto now = std::chrono::steady_clock::now();
    return now < start ? std::chrono::nanoseconds{0}
                       : std::chrono::duration_cast<std::chrono::nanoseconds>(now - start);
}

}  // namespace kelvane_impl::engine
