#pragma once
// Handles of the objects inside a physics engine (bodies, colliders, joints),
// 3D and 2D: an index and a generation, 32 bits each, as the world's pools
// hand them out. The handle with both halves all ones is the invalid one; it
// is what a node holds while it has no native object, and every lookup of it
// finds nothing.
//
// A native body or collider carries 128 bits of user data: the owning node's
// handle, its index in bits 0 to 31 and its generation in bits 32 to 63, the
// upper 64 bits zero.

#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "kelvane-core/hash/fast_hasher.hpp"
#include "kelvane-core/pool/handle.hpp"

namespace kelvane_impl::scene::graph::physics {

template <class Tag>
struct NativeHandle {
    std::uint32_t index = 0xFFFF'FFFFu;
    std::uint32_t generation = 0xFFFF'FFFFu;

    static constexpr NativeHandle invalid() { return {}; }
    constexpr bool is_valid() const { return index != 0xFFFF'FFFFu || generation != 0xFFFF'FFFFu; }

    bool operator==(const NativeHandle&) const = default;
    std::string to_string() const { return fmt::format("{}:{}", index, generation); }
};

template <class Tag>
void hash_append(kelvane_core::hash::FastHasher& h, NativeHandle<Tag> handle) {
    h.write_u32(handle.index);
    h.write_u32(handle.generation);
}

struct UserData {
    std::uint64_t low = 0;
    std::uint64_t high = 0;

    static constexpr UserData of_handle(kelvane_core::pool::ErasedHandle node) {
        return {static_cast<std::uint64_t>(node.index) | (static_cast<std::uint64_t>(node.generation) << 32),
                0};
    }
    constexpr kelvane_core::pool::ErasedHandle handle() const {
        return {static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(low >> 32)};
    }
    bool operator==(const UserData&) const = default;
};

}  // namespace kelvane_impl::scene::graph::physics
