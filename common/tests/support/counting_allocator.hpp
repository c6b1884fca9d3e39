#pragma once
// A count of the bytes held through the global operator new, for tests that
// must show a reader of outside bytes stays within a memory bound. Every test
// program that takes the common test support counts all its allocations
// (from every thread); a `MemoryWatch` reads the highest level reached while
// it lives and can refuse, as std::bad_alloc, any allocation that would pass
// a limit, so that a runaway reader fails its test at once instead of taking
// the machine's memory.

#include <cstddef>
#include <cstdint>
#include <limits>

namespace common::testing {

class MemoryWatch {
public:
    // Watches from now on; `limit` is the most bytes above today's level the
    // watched code may hold at once.
    explicit MemoryWatch(std::size_t limit = std::numeric_limits<std::size_t>::max());
    ~MemoryWatch();
    MemoryWatch(const MemoryWatch&) = delete;
    MemoryWatch& operator=(const MemoryWatch&) = delete;

    // The most bytes held at once above the level at the start.
    std::size_t peak() const;
    // Whether an allocation was refused for passing the limit.
    bool refused() const;
};

// Bytes held through operator new right now, by the whole program.
std::size_t bytes_held();

// Calls of operator new so far, by the whole program.
std::uint64_t allocations_made();

// Calls of operator new so far on the calling thread alone: what a test of
// "allocates nothing once warm" reads, so that worker threads other tests of
// the same program left running (loaders, pools) cannot fail it.
std::uint64_t allocations_made_on_this_thread();

}  // namespace common::testing
