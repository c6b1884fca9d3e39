#pragma once
// A value behind a read-write lock: many readers or one writer. Unlike the
// engine's mutexes it waits without limit.

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "kelvane-core/sync/guard.hpp"

namespace kelvane_core::sync {

template <class T>
class RwLock {
public:
    using ReadGuard = Guard<std::shared_lock<std::shared_mutex>, const T>;
    using WriteGuard = Guard<std::unique_lock<std::shared_mutex>, T>;

    RwLock() = default;
    explicit RwLock(T value) : value_(std::move(value)) {}
    RwLock(const RwLock&) = delete;
    RwLock& operator=(const RwLock&) = delete;

    ReadGuard read() const { return ReadGuard(std::shared_lock(mutex_), value_); }
    WriteGuard write() { return WriteGuard(std::unique_lock(mutex_), value_); }

private:
    mutable std::shared_mutex mutex_;
    T value_{};
};

}  // namespace kelvane_core::sync
