#pragma once
// The engine's locks never wait longer than this: a deadlock, or a holder that
// never lets go, ends the program with "lock timeout" instead of hanging it.

#include <chrono>
#include <concepts>
#include <source_location>

namespace kelvane_core::sync {

inline constexpr std::chrono::nanoseconds lock_time_limit = std::chrono::seconds(10);

// Stops the program with "lock timeout", reported at the caller of safe_lock.
[[noreturn]] void lock_timeout(std::source_location where);

// The engine's mutexes are all taken through safe_lock, so call sites read
// alike whatever the kind.
template <class M>
concept SafeLock = requires(M& mutex) {
    mutex.safe_lock();
};

}  // namespace kelvane_core::sync
