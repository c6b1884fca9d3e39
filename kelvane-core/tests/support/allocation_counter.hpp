#pragma once
// Counts the heap allocations made on the calling thread through operator
// new, for tests that check a path allocates nothing. The test program
// replaces the global allocation functions (allocation_counter.cpp).

#include <cstdint>

namespace kelvane_core_tests {

std::uint64_t allocations_on_this_thread();
// The bytes asked for by those allocations, in total.
std::uint64_t bytes_allocated_on_this_thread();

// The allocations made on this thread since construction.
class AllocationCounter {
public:
    AllocationCounter()
        : start_(allocations_on_this_thread()), start_bytes_(bytes_allocated_on_this_thread()) {}
    std::uint64_t count() const { return allocations_on_this_thread() - start_; }
    std::uint64_t bytes() const { return bytes_allocated_on_this_thread() - start_bytes_; }

private:
    std::uint64_t start_;
    std::uint64_t start_bytes_;
};

}  // namespace kelvane_core_tests
