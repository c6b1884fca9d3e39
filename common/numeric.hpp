#pragma once
// Float-to-integer conversion and integer arithmetic with their faults made
// explicit: conversions saturate (not-a-number gives 0), and checked sums and
// products stop the program with the caller's text when they overflow.

#include <cmath>
#include <concepts>
#include <limits>
#include <source_location>
#include <string_view>

#include "common/panic.hpp"

namespace common {

// Truncates toward zero and clamps to the target's range; not-a-number is 0.
template <std::integral I, std::floating_point F>
constexpr I saturating_cast(F value) {
    if (std::isnan(value)) return 0;
    using L = std::numeric_limits<I>;
    // Both limits are compared in F: min is a power of two (exact), and
    // max + 1 is one too, so `value >= max + 1` means "does not fit".
    const F low = static_cast<F>(L::min());
    const F high_exclusive = static_cast<F>(L::max()) + F(1) > static_cast<F>(L::max())
                                 ? static_cast<F>(L::max()) + F(1)
                                 : static_cast<F>(L::max());
    if (value <= low) return L::min();
    if (value >= high_exclusive) return L::max();
    return static_cast<I>(value);
}

template <std::integral I>
constexpr I checked_add(I a, I b, std::string_view what,
                        std::source_location where = std::source_location::current()) {
    I out{};
    if (__builtin_add_overflow(a, b, &out)) panic(what, where);
    return out;
}

template <std::integral I>
constexpr I checked_sub(I a, I b, std::string_view what,
                        std::source_location where = std::source_location::current()) {
    I out{};
    if (__builtin_sub_overflow(a, b, &out)) panic(what, where);
    return out;
}

template <std::integral I>
constexpr I checked_mul(I a, I b, std::string_view what,
                        std::source_location where = std::source_location::current()) {
    I out{};
    if (__builtin_mul_overflow(a, b, &out)) panic(what, where);
    return out;
}

// Saturating sums, for times that may legitimately be "never".
template <std::integral I>
constexpr I saturating_add(I a, I b) {
    I out{};
    if (!__builtin_add_overflow(a, b, &out)) return out;
    return (b > 0) ? std::numeric_limits<I>::max() : std::numeric_limits<I>::min();
}

}  // namespace common
