#pragma once
// Generational handles: an object in a pool is named by the index of its
// record and the record's generation when the handle was made. A record's
// generation grows each time it is reused, so a handle kept after its object
// was freed stops matching once another object takes the place.
//
// The none handle {0, 0} is every handle's default; occupied records never
// have generation 0, so it never names an object. Display form "7:2"; debug
// form "[Idx: 7; Gen: 2]" for a typed handle and
// "ErasedHandle { index: 7, generation: 2 }" for an erased one.

#include <compare>
#include <cstdint>
#include <ostream>
#include <string>

#include <fmt/format.h>

#include "kelvane-core/hash/fast_hasher.hpp"

namespace kelvane_core::pool {

// A handle without its object type.
struct ErasedHandle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;

    bool is_some() const { return index != 0 || generation != 0; }
    bool is_none() const { return !is_some(); }

    std::string to_string() const { return fmt::format("{}:{}", index, generation); }
    std::string debug() const {
        return fmt::format("ErasedHandle {{ index: {}, generation: {} }}", index, generation);
    }

    bool operator==(const ErasedHandle&) const = default;
    auto operator<=>(const ErasedHandle&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const ErasedHandle& h) { return out << h.debug(); }
};

// A handle into a pool of T; T only marks the type.
template <class T>
struct Handle {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;

    static const Handle NONE;

    constexpr Handle() = default;
    constexpr Handle(std::uint32_t index_, std::uint32_t generation_)
        : index(index_), generation(generation_) {}
    constexpr explicit Handle(ErasedHandle erased) : index(erased.index), generation(erased.generation) {}

    constexpr operator ErasedHandle() const { return {index, generation}; }
    constexpr ErasedHandle erased() const { return {index, generation}; }

    bool is_some() const { return index != 0 || generation != 0; }
    bool is_none() const { return !is_some(); }

    std::string to_string() const { return fmt::format("{}:{}", index, generation); }
    std::string debug() const { return fmt::format("[Idx: {}; Gen: {}]", index, generation); }

    bool operator==(const Handle&) const = default;
    auto operator<=>(const Handle&) const = default;
    // What a failed equality assertion shows.
    friend std::ostream& operator<<(std::ostream& out, const Handle& h) { return out << h.debug(); }
};

template <class T>
inline constexpr Handle<T> Handle<T>::NONE{};

// Index, then generation, each as a 32-bit value.
inline void hash_append(hash::FastHasher& h, ErasedHandle handle) {
    h.write_u32(handle.index);
    h.write_u32(handle.generation);
}

template <class T>
void hash_append(hash::FastHasher& h, Handle<T> handle) {
    hash_append(h, handle.erased());
}

}  // namespace kelvane_core::pool

template <>
struct fmt::formatter<kelvane_core::pool::ErasedHandle> : fmt::formatter<std::string> {
    auto format(const kelvane_core::pool::ErasedHandle& h, fmt::format_context& ctx) const {
        return fmt::formatter<std::string>::format(h.to_string(), ctx);
    }
};

template <class T>
struct fmt::formatter<kelvane_core::pool::Handle<T>> : fmt::formatter<std::string> {
    auto format(const kelvane_core::pool::Handle<T>& h, fmt::format_context& ctx) const {
        return fmt::formatter<std::string>::format(h.to_string(), ctx);
    }
};
