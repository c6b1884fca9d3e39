#pragma once
// A UUID: 16 bytes in their standard order. Resources, resource data types
// and dynamic types are known by one. Written as 36 lower-case characters
// (8-4-4-4-12 hexadecimal digits joined by "-"); read from 32 digits, that
// hyphenated form, the hyphenated form in braces, or "urn:uuid:" followed by
// the hyphenated form, with digits and the "urn:uuid:" prefix in either case.
// Ordered by its bytes, compared as unsigned from the first, which is the
// order of the written form.

#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "kelvane-core/hash/fast_hasher.hpp"

namespace kelvane_core::uuid {

// Why a text is not a UUID, as one sentence.
struct UuidError {
    std::string message;
    bool operator==(const UuidError&) const = default;
};

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static constexpr Uuid nil() { return Uuid{}; }
    // A random version-4 UUID from the kernel's random source.
    static Uuid new_v4();
    static std::expected<Uuid, UuidError> parse(std::string_view text);

    bool is_nil() const { return *this == Uuid{}; }
    // The version number (high nibble of byte 6).
    int version() const { return bytes[6] >> 4; }

    std::string to_string() const;

    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;
};

inline void hash_append(hash::FastHasher& h, const Uuid& id) {
    h.write_bytes(id.bytes.data(), id.bytes.size());
}

}  // namespace kelvane_core::uuid

template <>
struct fmt::formatter<kelvane_core::uuid::Uuid> : fmt::formatter<std::string_view> {
    auto format(const kelvane_core::uuid::Uuid& id, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(id.to_string(), ctx);
    }
};
