#pragma once
// Memory for the world build's long lists. A list of a few megabytes or more
// lies in whole 2 MiB pages and asks the system for large pages there, so
// that filling it takes one fault of the memory system per large page rather
// than one per 4 KiB (on a busy machine most of the time a fresh list took),
// and scattered reads of it miss the address cache less often. Smaller lists
// are allocated as usual.

#include <cstddef>
#include <memory>
#include <type_traits>

namespace game::sim::collision {

// Room for `bytes` at an address that is a multiple of `alignment` (a power
// of two, at most a large page).
void* large_page_allocate(std::size_t bytes, std::size_t alignment = alignof(std::max_align_t));
void large_page_deallocate(void* p, std::size_t bytes, std::size_t alignment = alignof(std::max_align_t));

template <class T>
struct LargePages {
    using value_type = T;

    LargePages() = default;
    template <class U>
    LargePages(const LargePages<U>&) {}

    T* allocate(std::size_t n) { return static_cast<T*>(large_page_allocate(n * sizeof(T), alignof(T))); }
    void deallocate(T* p, std::size_t n) { large_page_deallocate(p, n * sizeof(T), alignof(T)); }

    friend bool operator==(const LargePages&, const LargePages&) = default;
};

// Room for n values that the caller makes or writes, each before it is read;
// not cleared first. Only for values that need no destruction.
template <class T>
struct LargeBuffer {
    static_assert(std::is_trivially_destructible_v<T>);
    explicit LargeBuffer(std::size_t n) : data(LargePages<T>().allocate(n)), size(n) {}
    ~LargeBuffer() { LargePages<T>().deallocate(data, size); }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    T* data;
    std::size_t size;
};

}  // namespace game::sim::collision
