#pragma once
// Access to a locked value for as long as the guard lives; the lock is
// released when the guard ends. Guards move, never copy.

#include <utility>

namespace kelvane_core::sync {

template <class Lock, class T>
class Guard {
public:
    Guard(Lock lock, T& value) : lock_(std::move(lock)), value_(&value) {}

    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

private:
    Lock lock_;
    T* value_;
};

}  // namespace kelvane_core::sync
