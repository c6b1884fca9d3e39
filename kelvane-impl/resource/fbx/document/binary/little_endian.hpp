#pragma once
// A number stored little-endian, as binary FBX files store every number,
// read the same on any host.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kelvane_impl::resource::fbx::document::binary {

// The value at the start of `bytes`, which hold at least sizeof(T) bytes.
template <class T>
T little_endian(std::span<const std::uint8_t> bytes) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits |= std::uint64_t{bytes[i]} << (8 * i);
    if constexpr (sizeof(T) == 8) {
        return std::bit_cast<T>(bits);
    } else if constexpr (sizeof(T) == 4) {
        return std::bit_cast<T>(static_cast<std::uint32_t>(bits));
    } else if constexpr (sizeof(T) == 2) {
        return std::bit_cast<T>(static_cast<std::uint16_t>(bits));
    } else {
        return static_cast<T>(bits);
    }
}

}  // namespace kelvane_impl::resource::fbx::document::binary
