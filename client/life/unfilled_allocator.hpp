#pragma once
// An allocator whose lists grow without zeroing their new elements: a list
// of plain records grown by many at once and written over straight away
// would otherwise pay a whole extra pass over its bytes. Elements grown this
// way hold no value until written; everything else (copies, inserts,
// push_back) constructs as the standard allocator does.

#include <memory>
#include <type_traits>
#include <utility>

namespace client::life {

template <class T>
struct UnfilledAllocator : std::allocator<T> {
    using value_type = T;
    UnfilledAllocator() = default;
    template <class U>
    UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}

    // Growing by default: left as it is.
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        std::construct_at(p, std::forward<Args>(args)...);
    }
};

}  // namespace client::life
