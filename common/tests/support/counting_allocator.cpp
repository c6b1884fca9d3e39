// The global operator new and delete of a test program, counting what is held.
// Sizes are the allocator's usable sizes, so that a delete without a size
// takes away exactly what its new added.

#include "common/tests/support/counting_allocator.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> peak_held{0};
std::atomic<std::int64_t> base{0};
std::atomic<std::int64_t> limit{std::numeric_limits<std::int64_t>::max() / 2};
std::atomic<bool> watching{false};
std::atomic<bool> refused_any{false};
std::atomic<std::uint64_t> allocations{0};
thread_local std::uint64_t allocations_here = 0;

void raise_peak(std::int64_t now) {
    std::int64_t seen = peak_held.load(std::memory_order_relaxed);
    while (now > seen && !peak_held.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

// Whether a request of n bytes may go ahead under the watch's limit.
bool allowed(std::size_t n) {
    if (!watching.load(std::memory_order_relaxed)) return true;
    const std::int64_t room = limit.load(std::memory_order_relaxed) -
                              (held.load(std::memory_order_relaxed) - base.load(std::memory_order_relaxed));
    if (room >= 0 && n <= static_cast<std::uint64_t>(room)) return true;
    refused_any.store(true, std::memory_order_relaxed);
    return false;
}

void counted(void* p) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    ++allocations_here;
    const auto n = static_cast<std::int64_t>(malloc_usable_size(p));
    const std::int64_t now = held.fetch_add(n, std::memory_order_relaxed) + n;
    if (watching.load(std::memory_order_relaxed)) raise_peak(now);
}

void* take(std::size_t n, std::size_t alignment) {
    if (!allowed(n)) return nullptr;
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(n == 0 ? 1 : n);
    } else if (posix_memalign(&p, alignment, n == 0 ? 1 : n) != 0) {
        p = nullptr;
    }
    if (p != nullptr) counted(p);
    return p;
}

void give(void* p) noexcept {
    if (p == nullptr) return;
    held.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}

void* take_or_throw(std::size_t n, std::size_t alignment) {
    void* p = take(n, alignment);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

namespace common::testing {

MemoryWatch::MemoryWatch(std::size_t bytes) {
    const std::int64_t now = held.load();
    base.store(now);
    peak_held.store(now);
    limit.store(bytes > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max() / 2)
                    ? std::numeric_limits<std::int64_t>::max() / 2
                    : static_cast<std::int64_t>(bytes));
    refused_any.store(false);
    watching.store(true);
}

MemoryWatch::~MemoryWatch() {
    watching.store(false);
    limit.store(std::numeric_limits<std::int64_t>::max() / 2);
}

std::size_t MemoryWatch::peak() const {
    const std::int64_t above = peak_held.load() - base.load();
    return above > 0 ? static_cast<std::size_t>(above) : 0;
}

bool MemoryWatch::refused() const {
    return refused_any.load();
}

std::size_t bytes_held() {
    const std::int64_t now = held.load();
    return now > 0 ? static_cast<std::size_t>(now) : 0;
}

std::uint64_t allocations_made() {
    return allocations.load();
}

std::uint64_t allocations_made_on_this_thread() {
    return allocations_here;
}

}  // namespace common::testing

void* operator new(std::size_t n) {
    return take_or_throw(n, alignof(std::max_align_t));
}
void* operator new[](std::size_t n) {
    return take_or_throw(n, alignof(std::max_align_t));
}
void* operator new(std::size_t n, std::align_val_t a) {
    return take_or_throw(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return take_or_throw(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return take(n, alignof(std::max_align_t));
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return take(n, alignof(std::max_align_t));
}
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return take(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
    return take(n, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept {
    give(p);
}
void operator delete[](void* p) noexcept {
    give(p);
}
void operator delete(void* p, std::size_t) noexcept {
    give(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    give(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    give(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    give(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    give(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    give(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    give(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    give(p);
}
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    give(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    give(p);
}
