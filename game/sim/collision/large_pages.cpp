#include "game/sim/collision/large_pages.hpp"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace game::sim::collision {

namespace {

constexpr std::size_t large_page = std::size_t{2} << 20;  // bytes

// Lists this long are worth whole large pages: a list of at least two of
// them wastes at most a third of its room in rounding.
bool in_large_pages(std::size_t bytes) {
    return bytes >= 2 * large_page;
}

}  // namespace

void* large_page_allocate(std::size_t bytes, std::size_t alignment) {
    // Small lists keep their values' own alignment (a wide record asks for
    // a whole cache line, more than plain allocation gives).
    if (!in_large_pages(bytes)) return ::operator new(bytes, std::align_val_t{alignment});
    const std::size_t rounded = (bytes + large_page - 1) / large_page * large_page;
    void* p = std::aligned_alloc(large_page, rounded);
    if (p == nullptr) throw std::bad_alloc();
    // A hint: without large pages the list works the same.
    (void)madvise(p, rounded, MADV_HUGEPAGE);
    return p;
}

void large_page_deallocate(void* p, std::size_t bytes, std::size_t alignment) {
    if (!in_large_pages(bytes)) {
        ::operator delete(p, std::align_val_t{alignment});
        return;
    }
    std::free(p);
}

}  // namespace game::sim::collision
