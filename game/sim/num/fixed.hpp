#pragma once
// The simulation's number: one IEEE binary64 value. Every machine must give
// the same bits for a race, so each operation here is a single correctly
// rounded IEEE operation, rounded on its own: nothing fused, nothing
// reassociated, no wider intermediates. The simulation's targets are built
// with -ffp-contract=off; any other includer still gets no fused
// multiply-add as long as it is built for plain x86-64 (no -mfma, no
// -march=native), which has no such instruction.
//
// Addition, subtraction, multiplication, negation and the comparison
// operators never stop the program, whatever they meet. Only the checks a
// broken invariant must not slip past stop it: a division by zero, the
// square root of a negative value, an ordering (`cmp`) that meets a
// non-number and a single-precision input that is not finite. A non-number
// born from an overflow is caught at the next such check.

#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <string>

#include "game/sim/num/determinism.hpp"

namespace game::sim {

class Fixed;

namespace detail {
[[noreturn]] void division_by_zero(Fixed dividend);
[[noreturn]] void sqrt_of_negative(Fixed value);
[[noreturn]] void unordered(Fixed a, Fixed b);
[[noreturn]] void non_finite_f32();
}  // namespace detail

class Fixed {
public:
    constexpr Fixed() = default;
    constexpr explicit Fixed(double value) : value_(value) {}

    static constexpr Fixed from_f64(double value) { return Fixed(value); }
    static constexpr Fixed from_bits(std::uint64_t bits) { return Fixed(std::bit_cast<double>(bits)); }
    // Exact widening; an infinite or not-a-number input stops the program.
    static Fixed from_f32(float value) {
        if (!std::isfinite(value)) detail::non_finite_f32();
        return Fixed(static_cast<double>(value));
    }

    constexpr double to_f64() const { return value_; }
    constexpr std::uint64_t to_bits() const { return std::bit_cast<std::uint64_t>(value_); }

    friend constexpr Fixed operator+(Fixed a, Fixed b) { return Fixed(a.value_ + b.value_); }
    friend constexpr Fixed operator-(Fixed a, Fixed b) { return Fixed(a.value_ - b.value_); }
    friend constexpr Fixed operator*(Fixed a, Fixed b) { return Fixed(a.value_ * b.value_); }
    friend constexpr Fixed operator-(Fixed a) { return Fixed(-a.value_); }
    // A zero divisor of either sign stops the program.
    friend Fixed operator/(Fixed a, Fixed b) {
        if (b.value_ == 0.0) detail::division_by_zero(a);
        return Fixed(a.value_ / b.value_);
    }

    Fixed& operator+=(Fixed b) { return *this = *this + b; }
    Fixed& operator-=(Fixed b) { return *this = *this - b; }
    Fixed& operator*=(Fixed b) { return *this = *this * b; }
    Fixed& operator/=(Fixed b) { return *this = *this / b; }

    // Plain IEEE comparisons: a non-number compares false (and unequal).
    friend constexpr bool operator==(Fixed a, Fixed b) { return a.value_ == b.value_; }
    friend constexpr bool operator<(Fixed a, Fixed b) { return a.value_ < b.value_; }
    friend constexpr bool operator<=(Fixed a, Fixed b) { return a.value_ <= b.value_; }
    friend constexpr bool operator>(Fixed a, Fixed b) { return a.value_ > b.value_; }
    friend constexpr bool operator>=(Fixed a, Fixed b) { return a.value_ >= b.value_; }

    // The total order used wherever numbers are sorted or the least or
    // greatest of a list is chosen: an unordered pair stops the program.
    std::weak_ordering cmp(Fixed other) const {
        if (value_ < other.value_) return std::weak_ordering::less;
        if (value_ > other.value_) return std::weak_ordering::greater;
        if (value_ == other.value_) return std::weak_ordering::equivalent;
        detail::unordered(*this, other);
    }

    // The correctly rounded square root of a value that is zero or positive.
    Fixed sqrt() const {
        if (!(value_ >= 0.0)) detail::sqrt_of_negative(*this);
        return Fixed(std::sqrt(value_));
    }

    // Exact functions.
    Fixed abs() const { return Fixed(std::fabs(value_)); }
    Fixed floor() const { return Fixed(std::floor(value_)); }
    Fixed trunc() const { return Fixed(std::trunc(value_)); }
    // Nearest whole number, halves away from zero.
    Fixed round() const { return Fixed(std::round(value_)); }

    // Larger, smaller and clamped values built on the plain comparisons:
    // they never stop. max and min keep the receiver unless the argument is
    // strictly beyond it; clamp leaves a value inside [lo, hi] (or a
    // non-number) untouched.
    constexpr Fixed max(Fixed other) const { return other > *this ? other : *this; }
    constexpr Fixed min(Fixed other) const { return other < *this ? other : *this; }
    constexpr Fixed clamp(Fixed lo, Fixed hi) const {
        if (*this < lo) return lo;
        if (*this > hi) return hi;
        return *this;
    }

    bool is_finite() const { return std::isfinite(value_); }

    // Four decimals: the form of the panic messages.
    std::string display() const;
    // Six decimals: the form inside the vector and quaternion debug forms.
    std::string debug() const;

private:
    double value_ = 0.0;
};

}  // namespace game::sim
