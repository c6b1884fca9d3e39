#pragma once
// The flag byte of an inheritable variable: whether the object changed the
// value itself (then inheritance leaves it alone and saving writes it) and
// whether the value still has to be pushed into the outside object that
// mirrors it (a physics body, a collider, a joint, a sound source).
//
// Bits 2 to 7 have no name. Only replacing the whole byte (set_flags, or
// loading a saved byte) puts them in; every other operation keeps them.

#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace kelvane_core::variable {

enum class VariableFlags : std::uint8_t {
    NONE = 0,
    // This object set the value: inheritance does not replace it, saving writes it.
    MODIFIED = 1,
    // Changed and not yet pushed into the outside object.
    NEED_SYNC = 2,
};

constexpr std::uint8_t bits_of(VariableFlags flags) {
    return static_cast<std::uint8_t>(flags);
}
constexpr VariableFlags operator|(VariableFlags a, VariableFlags b) {
    return static_cast<VariableFlags>(bits_of(a) | bits_of(b));
}
constexpr VariableFlags operator&(VariableFlags a, VariableFlags b) {
    return static_cast<VariableFlags>(bits_of(a) & bits_of(b));
}
constexpr VariableFlags operator~(VariableFlags a) {
    return static_cast<VariableFlags>(static_cast<std::uint8_t>(~bits_of(a)));
}
// True when every bit of `wanted` is set.
constexpr bool contains(VariableFlags flags, VariableFlags wanted) {
    return (flags & wanted) == wanted;
}

// "NONE" for the empty byte; otherwise "MOD" and "SYNC" for the set bits, in
// that order, joined by "|". Set unnamed bits count as one more item that
// writes nothing: 4 gives "", 5 gives "MOD|".
void write_debug(VariableFlags flags, std::string& out);
std::string debug_text(VariableFlags flags);

}  // namespace kelvane_core::variable

// Written whole: a width, a precision or the alternate form asked of it is
// accepted and ignored.
template <>
struct fmt::formatter<kelvane_core::variable::VariableFlags> {
    constexpr auto parse(fmt::format_parse_context& ctx) {
        auto it = ctx.begin();
        while (it != ctx.end() && *it != '}') ++it;
        return it;
    }
    template <class Context>
    auto format(kelvane_core::variable::VariableFlags flags, Context& ctx) const {
        std::string text;
        kelvane_core::variable::write_debug(flags, text);
        return fmt::format_to(ctx.out(), "{}", text);
    }
};
