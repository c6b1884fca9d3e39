#pragma once
// The engine's hasher: fast, not cryptographic and without a per-process
// seed, so that a map's iteration order depends only on its keys and its
// history, never on the run. One step with a value v is
//
//   h = (rotate_left(h, 5) xor v) × 0x517cc1b727220a95   (mod 2^64)
//
// starting from h = 0. A run of bytes is fed as little-endian 64-bit words,
// then one 32-bit word when at least 4 bytes remain, then byte by byte. Text
// ends with one step of the byte 0xFF, so that "ab" + "c" and "a" + "bc" part.
//
// Types take part by an overload of hash_append(FastHasher&, const T&) found
// by argument-dependent lookup.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kelvane_core::hash {

inline constexpr std::uint64_t fast_hash_seed = 0x517cc1b727220a95ULL;

class FastHasher {
public:
    void write_u8(std::uint8_t v) { step(v); }
    void write_u32(std::uint32_t v) { step(v); }
    void write_u64(std::uint64_t v) { step(v); }

    void write_bytes(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        while (size >= 8) {
            step(load_le<std::uint64_t>(bytes));
            bytes += 8;
            size -= 8;
        }
        if (size >= 4) {
            step(load_le<std::uint32_t>(bytes));
            bytes += 4;
            size -= 4;
        }
        for (std::size_t i = 0; i < size; ++i) step(bytes[i]);
    }

    // The bytes of a text, then the 0xFF terminator.
    void write_text(std::string_view text) {
        write_bytes(text.data(), text.size());
        write_u8(0xFF);
    }

    std::uint64_t finish() const { return hash_; }

private:
    void step(std::uint64_t v) { hash_ = (std::rotl(hash_, 5) ^ v) * fast_hash_seed; }

    template <class U>
    static U load_le(const unsigned char* bytes) {
        U v = 0;
        for (std::size_t i = 0; i < sizeof(U); ++i) v |= static_cast<U>(bytes[i]) << (8 * i);
        return v;
    }

    std::uint64_t hash_ = 0;
};

// The hash of a text on its own: what interned strings store.
inline std::uint64_t hash_text(std::string_view text) {
    FastHasher h;
    h.write_text(text);
    return h.finish();
}

// Integers are fed at their own width (signed ones as their two's complement
// bits), enumerations as their underlying integer.
template <std::integral I>
void hash_append(FastHasher& h, I v) {
    using U = std::make_unsigned_t<I>;
    if constexpr (sizeof(I) <= 1) {
        h.write_u8(static_cast<std::uint8_t>(static_cast<U>(v)));
    } else if constexpr (sizeof(I) <= 4) {
        h.write_u32(static_cast<std::uint32_t>(static_cast<U>(v)));
    } else {
        h.write_u64(static_cast<std::uint64_t>(static_cast<U>(v)));
    }
}

template <class E>
requires std::is_enum_v<E>
void hash_append(FastHasher& h, E v) {
    hash_append(h, std::to_underlying(v));
}

inline void hash_append(FastHasher& h, std::string_view text) {
    h.write_text(text);
}
inline void hash_append(FastHasher& h, const std::string& text) {
    h.write_text(text);
}

template <class A, class B>
void hash_append(FastHasher& h, const std::pair<A, B>& pair) {
    hash_append(h, pair.first);
    hash_append(h, pair.second);
}

}  // namespace kelvane_core::hash
