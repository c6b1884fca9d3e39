#include "kelvane-math/half.hpp"

#include <bit>

namespace kelvane_math {

namespace {

// Shifts the mantissa `bits` right by `shift`, rounding to nearest, ties to even.
std::uint32_t shift_rounded(std::uint32_t bits, int shift) {
    const std::uint32_t kept = bits >> shift;
    const std::uint32_t dropped = bits & ((std::uint32_t{1} << shift) - 1);
    const std::uint32_t halfway = std::uint32_t{1} << (shift - 1);
    if (dropped > halfway || (dropped == halfway && (kept & 1) != 0)) return kept + 1;
    return kept;
}

}  // namespace

std::uint16_t half_from_float(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000);
    const int exponent = static_cast<int>((bits >> 23) & 0xFF);
    const std::uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 0xFF) {
        // Infinity stays infinity; not-a-number keeps its top bits and stays quiet.
        const std::uint32_t payload = mantissa == 0 ? 0 : (0x200 | (mantissa >> 13));
        return static_cast<std::uint16_t>(sign | 0x7C00 | payload);
    }
    const int half_exponent = exponent - 127 + 15;
    if (half_exponent >= 31) return static_cast<std::uint16_t>(sign | 0x7C00);
    if (half_exponent <= 0) {
        // Below the normal range: a subnormal half, or zero under 2^-25.
        if (half_exponent < -10) return sign;
        const std::uint32_t full = mantissa | 0x800000;
        return static_cast<std::uint16_t>(sign | shift_rounded(full, 14 - half_exponent));
    }
    // A carry out of the mantissa moves into the exponent, up to infinity: both right.
    const std::uint32_t half =
        (static_cast<std::uint32_t>(half_exponent) << 10) + shift_rounded(mantissa, 13);
    return static_cast<std::uint16_t>(sign | half);
}

}  // namespace kelvane_math
