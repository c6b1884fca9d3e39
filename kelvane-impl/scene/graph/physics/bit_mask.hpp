#pragma once
// A set of 32 groups, one bit each: what a collider belongs to and what it
// collides with (interaction_groups.hpp), and which cameras draw a node.
//
// What callers may rely on:
// - Debug text "BitMask(0000000f)": eight zero-padded lower-case hex digits.
// - Saved form: one bare U32 field under the owner's name, no region, so a
//   node's render mask costs one field in a scene file.
// - Reflected as one field "0" of type u32.

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "kelvane-core/reflect/reflect.hpp"
#include "kelvane-core/visitor/visit.hpp"

namespace kelvane_impl::scene::graph::physics {

struct BitMask {
    std::uint32_t bits = 0;

    static constexpr BitMask all() { return BitMask{0xFFFF'FFFFu}; }
    static constexpr BitMask none() { return BitMask{0}; }

    // At least one group in common.
    constexpr bool intersects(BitMask other) const { return (bits & other.bits) != 0; }

    friend constexpr BitMask operator&(BitMask a, BitMask b) { return BitMask{a.bits & b.bits}; }
    friend constexpr BitMask operator|(BitMask a, BitMask b) { return BitMask{a.bits | b.bits}; }
    friend constexpr BitMask operator~(BitMask a) { return BitMask{~a.bits}; }
    bool operator==(const BitMask&) const = default;

    kelvane_core::visitor::VisitResult visit(std::string_view name, kelvane_core::visitor::Visitor& visitor) {
        return kelvane_core::visitor::visit(bits, name, visitor);
    }
};

inline std::string debug_text(const BitMask& mask) {
    return fmt::format("BitMask({:08x})", mask.bits);
}

KELVANE_REFLECT(BitMask, "kelvane_impl::scene::graph::physics::BitMask", "kelvane-impl",
                type_doc(" A set of bits used for pairwise collision filtering."),
                KELVANE_FIELD_AS(bits, "0"))

}  // namespace kelvane_impl::scene::graph::physics
