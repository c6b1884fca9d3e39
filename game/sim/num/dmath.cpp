#include "game/sim/num/dmath.hpp"

#include <cstdint>
#include <string>

#include "common/numeric.hpp"
#include "common/panic.hpp"

namespace game::sim::dmath {
namespace {

constexpr Fixed pi(3.141592653589793);
constexpr Fixed half_pi(1.5707963267948966);

// One lane of sin_cos: reduce by whole turns into [−π, π), fold into
// [−π/2, π/2], then the odd polynomial of the sine.
Fixed sine_lane(Fixed x) {
    const Fixed inv_two_pi(0.15915494309189535);
    const Fixed k = ((pi + x) * inv_two_pi).floor();
    Fixed r = k * Fixed(-6.283185307179586) + x;
    if (r > half_pi) {
        r = pi - r;
    } else if (r < -half_pi) {
        r = -pi - r;
    }
    const Fixed z = r * r;
    Fixed p = Fixed(-2.3905115e-8) * z + Fixed(2.7533604e-6);
    p = p * z + Fixed(-0.00019840896);
    p = p * z + Fixed(0.0083332945);
    p = p * z + Fixed(-0.16666651);
    p = p * z + Fixed(1.0);
    return p * r;
}

}  // namespace

Fixed atan(Fixed t) {
    const Fixed one(1.0);
    const Fixed u = (-t).max(t);
    const Fixed v = u > one ? one / u : u;
    const Fixed z = v * v;
    Fixed p = Fixed(-0.0117212) * z + Fixed(0.05265332);
    p = p * z + Fixed(-0.11643287);
    p = p * z + Fixed(0.19354346);
    p = p * z + Fixed(-0.33262347);
    p = p * z + Fixed(0.99997726);
    p = p * v;
    if (u > one) p = half_pi - p;
    return t < -t ? -p : p;
}

SinCos sin_cos(Fixed x) {
    return {sine_lane(x), sine_lane(x + half_pi)};
}

Fixed ln(Fixed x) {
    if (!(x > Fixed(0.0))) common::panic("ln of non-positive " + x.display());
    constexpr std::uint64_t exponent_mask = 0x7ff;
    constexpr std::uint64_t mantissa_mask = (std::uint64_t{1} << 52) - 1;
    constexpr std::uint64_t one_bits = 0x3ff0000000000000;
    std::int64_t bias = -1023;
    std::uint64_t field = (x.to_bits() >> 52) & exponent_mask;
    if (field == 0 || field == exponent_mask) {
        // Subnormals (and infinity) are scaled by 2^64 to reach a usable exponent.
        x = x * Fixed(18446744073709551616.0);
        bias = -1087;
        field = (x.to_bits() >> 52) & exponent_mask;
    }
    const Fixed m = Fixed::from_bits((x.to_bits() & mantissa_mask) | one_bits);  // 1 ≤ m < 2
    const std::int64_t e = static_cast<std::int64_t>(field) + bias;

    const Fixed one(1.0);
    const Fixed s = (Fixed(-1.0) + m) / (m + one);
    const Fixed f = s * s;
    Fixed q = Fixed(0.1111111111111111) * f + Fixed(0.14285714285714285);
    q = q * f + Fixed(0.2);
    q = q * f + Fixed(0.3333333333333333);
    q = q * f + one;
    q = q * s;
    q = q + q;
    return Fixed(static_cast<double>(e)) * Fixed(0.6931471805599453) + q;
}

Fixed atan2(Fixed y, Fixed x) {
    const Fixed zero(0.0);
    if (y == zero && x == zero) return zero;
    if (y.abs() > x.abs()) {
        const Fixed a = atan(x / y);
        return y > zero ? half_pi - a : -half_pi - a;
    }
    const Fixed a = atan(y / x);
    if (x > zero) return a;
    return y >= zero ? a + pi : a + (-pi);
}

Fixed exp(Fixed x) {
    x = x.clamp(Fixed(-21.0), Fixed(21.0));
    const Fixed kf = (x * Fixed(1.4426950408889634) + Fixed(0.5)).floor();
    const std::int64_t k = common::saturating_cast<std::int64_t>(kf.to_f64());
    if (static_cast<std::uint64_t>(k) + 1022 >= 2046)
        common::panic("2 to the " + std::to_string(k) + " is outside the normal range");
    const Fixed r = Fixed(static_cast<double>(k)) * Fixed(-0.6931471805599453) + x;
    Fixed p = r * Fixed(0.001388888888888889) + Fixed(0.008333333333333333);
    p = p * r + Fixed(0.041666666666666664);
    p = p * r + Fixed(0.16666666666666666);
    p = p * r + Fixed(0.5);
    p = p * r + Fixed(1.0);
    p = p * r + Fixed(1.0);
    // 2^k straight from the exponent bits: field k + 1023, mantissa 0.
    const Fixed two_to_k = Fixed::from_bits((static_cast<std::uint64_t>(k) << 52) + 0x3ff0000000000000);
    return two_to_k * p;
}

}  // namespace game::sim::dmath
