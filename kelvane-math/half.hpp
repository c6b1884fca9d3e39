#pragma once
// Half-precision floats (1 sign bit, 5 exponent bits, 10 mantissa bits), the
// form blend-shape deltas are stored in. A float becomes the nearest half,
// ties to the even one; values past the half range become infinities, and a
// value that is not a number stays one.

#include <cstdint>

namespace kelvane_math {

std::uint16_t half_from_float(float value);

}  // namespace kelvane_math
