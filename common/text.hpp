#pragma once
// The text forms that messages use: quoted and escaped strings, optional
// values, and the two renderings of floating-point numbers (the plain one,
// which never uses an exponent, and the debug one, which always shows a
// fractional part and switches to an exponent for very large or small values).

#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace common {

// "name" with backslash, quote and control characters escaped ("a\"b\n").
std::string debug_quoted(std::string_view text);

// Plain form: shortest digits that read back to the same value, never an
// exponent: 1 → "1", 0.5 → "0.5", 1e21 → "1000000000000000000000",
// 1e-7 → "0.0000001". Not-a-number is "NaN", infinities "inf" and "-inf".
std::string display_f64(double value);
std::string display_f32(float value);

// Debug form: like the plain one but 1 → "1.0", and an exponent when the
// decimal exponent is below -4 or at least 16: 1e16 → "1e16", 1.5e-7 → "1.5e-7".
std::string debug_f64(double value);
std::string debug_f32(float value);

// A fixed number of decimals after the point, correctly rounded:
// fixed_decimals(0.04, 6) → "0.040000". Not-a-number is "NaN".
std::string fixed_decimals(double value, int decimals);

// Percent-encoding for form bodies and query values: letters, digits and
// "-._~" stay, every other byte becomes "%XX" (a space is "%20").
std::string form_encode(std::string_view text);

// "Some(<inner>)" or "None".
template <class T, class F>
std::string debug_option(const std::optional<T>& value, F&& render) {
    if (!value) return "None";
    return "Some(" + render(*value) + ")";
}

inline std::string debug_option(const std::optional<std::string>& value) {
    return debug_option(value, [](const std::string& s) { return debug_quoted(s); });
}

}  // namespace common
