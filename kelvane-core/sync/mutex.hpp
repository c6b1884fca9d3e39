#pragma once
// The engine's ordinary mutex: a value behind a timed mutex, reached only
// through safe_lock. An uncontended lock is one attempt and reads no clock;
// otherwise the caller sleeps until the mutex is free or the limit (10 s from
// the call, monotonic clock) has passed, which stops the program with
// "lock timeout". Not re-entrant: a thread that locks it twice waits out the
// limit.

#include <chrono>
#include <mutex>
#include <optional>
#include <source_location>
#include <utility>

#include "kelvane-core/sync/guard.hpp"
#include "kelvane-core/sync/lock_limit.hpp"

namespace kelvane_core::sync {

template <class T>
class Mutex {
public:
    using Lock = std::unique_lock<std::timed_mutex>;
    using MutexGuard = Guard<Lock, T>;

    Mutex() = default;
    explicit Mutex(T value) : value_(std::move(value)) {}
    template <class... Args>
    explicit Mutex(std::in_place_t, Args&&... args) : value_(std::forward<Args>(args)...) {}
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    MutexGuard safe_lock(std::source_location where = std::source_location::current()) {
        return safe_lock_within(lock_time_limit, where);
    }

    // safe_lock with another limit, for tests that cannot wait 10 seconds.
    MutexGuard safe_lock_within(std::chrono::nanoseconds limit,
                                std::source_location where = std::source_location::current()) {
        if (!mutex_.try_lock()) {
#if defined(__SANITIZE_THREAD__)
            // ThreadSanitizer does not see the monotonic-clock wait (it would
            // report every access under the lock as a race); it sees the
            // wall-clock one, which serves for its runs.
            const auto deadline = std::chrono::system_clock::now() + limit;
#else
            const auto deadline = std::chrono::steady_clock::now() + limit;
#endif
            if (!mutex_.try_lock_until(deadline)) lock_timeout(where);
        }
        return MutexGuard(Lock(mutex_, std::adopt_lock), value_);
    }

    // One attempt, no wait: none when another holder has the mutex.
    std::optional<MutexGuard> try_safe_lock() {
        if (!mutex_.try_lock()) return std::nullopt;
        return MutexGuard(Lock(mutex_, std::adopt_lock), value_);
    }

    // Waits at most `limit` for the mutex: none when it stayed taken. For
    // callers that would rather go without than wait (the renderer naming a
    // texture while a loader holds the resource manager).
    std::optional<MutexGuard> try_safe_lock_for(std::chrono::nanoseconds limit) {
        if (!mutex_.try_lock_for(limit)) return std::nullopt;
        return MutexGuard(Lock(mutex_, std::adopt_lock), value_);
    }

private:
    std::timed_mutex mutex_;
    T value_{};
};

}  // namespace kelvane_core::sync
