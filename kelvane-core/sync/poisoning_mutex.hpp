#pragma once
// A mutex that marks itself poisoned when a holder fails while holding it: a
// guard that ends during unwinding (a panic caught further up, an escaping
// exception) leaves the value possibly half-changed. safe_lock waits by
// repeated attempts, yielding between them, for at most the lock limit from
// the first reading of the clock, then stops the program with
// "lock timeout". A poisoned mutex still hands out its guard, inside the
// Poisoned failure; callers treat it as fatal.

#include <atomic>
#include <chrono>
#include <exception>
#include <expected>
#include <mutex>
#include <source_location>
#include <thread>
#include <utility>

#include "kelvane-core/sync/lock_limit.hpp"

namespace kelvane_core::sync {

template <class T>
class PoisoningMutex {
public:
    class PoisoningGuard {
    public:
        PoisoningGuard(PoisoningGuard&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), uncaught_(other.uncaught_) {}
        PoisoningGuard& operator=(PoisoningGuard&&) = delete;
        ~PoisoningGuard() {
            if (owner_ == nullptr) return;
            if (std::uncaught_exceptions() > uncaught_) owner_->poisoned_.store(true);
            owner_->mutex_.unlock();
        }

        T& operator*() const { return owner_->value_; }
        T* operator->() const { return &owner_->value_; }

    private:
        friend class PoisoningMutex;
        explicit PoisoningGuard(PoisoningMutex& owner)
            : owner_(&owner), uncaught_(std::uncaught_exceptions()) {}

        PoisoningMutex* owner_;
        int uncaught_;
    };

    // The lock was taken, but an earlier holder failed while holding it.
    struct Poisoned {
        PoisoningGuard guard;
    };

    using LockResult = std::expected<PoisoningGuard, Poisoned>;

    PoisoningMutex() = default;
    explicit PoisoningMutex(T value) : value_(std::move(value)) {}
    PoisoningMutex(const PoisoningMutex&) = delete;
    PoisoningMutex& operator=(const PoisoningMutex&) = delete;

    LockResult safe_lock(std::source_location where = std::source_location::current()) {
        return safe_lock_within(lock_time_limit, where);
    }

    // safe_lock with another limit, for tests that cannot wait 10 seconds.
    LockResult safe_lock_within(std::chrono::nanoseconds limit,
                                std::source_location where = std::source_location::current()) {
        const auto start = std::chrono::steady_clock::now();
        while (!mutex_.try_lock()) {
            std::this_thread::yield();
            if (std::chrono::steady_clock::now() - start > limit) lock_timeout(where);
        }
        PoisoningGuard guard(*this);
        if (poisoned_.load()) return std::unexpected(Poisoned{std::move(guard)});
        return guard;
    }

    bool is_poisoned() const { return poisoned_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_{};
};

}  // namespace kelvane_core::sync
