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
//
// Every member here is forced inline, as are the vector's, the quaternion's
// and the matrix's small operators: unoptimised (the sanitizer build's test
// units) each would be a call, and a re-drive of a whole run spent a quarter
// of its time in those calls. Inlined, each is still the one IEEE operation
// it names, rounded on its own, so no bit of a race changes.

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
    [[gnu::always_inline]] constexpr Fixed() = default;
    [[gnu::always_inline]] constexpr explicit Fixed(double value) : value_(value) {}

    [[gnu::always_inline]] static constexpr Fixed from_f64(double value) { return Fixed(value); }
    [[gnu::always_inline]] static constexpr Fixed from_bits(std::uint64_t bits) {
        return Fixed(std::bit_cast<double>(bits));
    }
    // Exact widening; an infinite or not-a-number input stops the program.
    [[gnu::always_inline]] static Fixed from_f32(float value) {
        if (!std::isfinite(value)) detail::non_finite_f32();
        return Fixed(static_cast<double>(value));
    }

    [[gnu::always_inline]] constexpr double to_f64() const { return value_; }
    [[gnu::always_inline]] constexpr std::uint64_t to_bits() const {
        return std::bit_cast<std::uint64_t>(value_);
    }

    [[gnu::always_inline]] friend constexpr Fixed operator+(Fixed a, Fixed b) {
        return Fixed(a.value_ + b.value_);
    }
    [[gnu::always_inline]] friend constexpr Fixed operator-(Fixed a, Fixed b) {
        return Fixed(a.value_ - b.value_);
    }
    [[gnu::always_inline]] friend constexpr Fixed operator*(Fixed a, Fixed b) {
        return Fixed(a.value_ * b.value_);
    }
    [[gnu::always_inline]] friend constexpr Fixed operator-(Fixed a) { return Fixed(-a.value_); }
    // A zero divisor of either sign stops the program.
    [[gnu::always_inline]] friend Fixed operator/(Fixed a, Fixed b) {
        if (b.value_ == 0.0) detail::division_by_zero(a);
        return Fixed(a.value_ / b.value_);
    }

    [[gnu::always_inline]] Fixed& operator+=(Fixed b) { return *this = *this + b; }
    [[gnu::always_inline]] Fixed& operator-=(Fixed b) { return *this = *this - b; }
    [[gnu::always_inline]] Fixed& operator*=(Fixed b) { return *this = *this * b; }
    [[gnu::always_inline]] Fixed& operator/=(Fixed b) { return *this = *this / b; }

    // Plain IEEE comparisons: a non-number compares false (and unequal).
    [[gnu::always_inline]] friend constexpr bool operator==(Fixed a, Fixed b) { return a.value_ == b.value_; }
    [[gnu::always_inline]] friend constexpr bool operator<(Fixed a, Fixed b) { return a.value_ < b.value_; }
    [[gnu::always_inline]] friend constexpr bool operator<=(Fixed a, Fixed b) { return a.value_ <= b.value_; }
    [[gnu::always_inline]] friend constexpr bool operator>(Fixed a, Fixed b) { return a.value_ > b.value_; }
    [[gnu::always_inline]] friend constexpr bool operator>=(Fixed a, Fixed b) { return a.value_ >= b.value_; }

    // The total order used wherever numbers are sorted or the least or
    // greatest of a list is chosen: an unordered pair stops the program.
    [[gnu::always_inline]] std::weak_ordering cmp(Fixed other) const {
        if (value_ < other.value_) return std::weak_ordering::less;
        if (value_ > other.value_) return std::weak_ordering::greater;
        if (value_ == other.value_) return std::weak_ordering::equivalent;
        detail::unordered(*this, other);
    }

    // The correctly rounded square root of a value that is zero or positive.
    [[gnu::always_inline]] Fixed sqrt() const {
        if (!(value_ >= 0.0)) detail::sqrt_of_negative(*this);
        return Fixed(std::sqrt(value_));
    }

    // Exact functions.
    [[gnu::always_inline]] Fixed abs() const { return Fixed(std::fabs(value_)); }
    [[gnu::always_inline]] Fixed floor() const { return Fixed(std::floor(value_)); }
    [[gnu::always_inline]] Fixed trunc() const { return Fixed(std::trunc(value_)); }
    // Nearest whole number, halves away from zero.
    [[gnu::always_inline]] Fixed round() const { return Fixed(std::round(value_)); }

    // Larger, smaller and clamped values built on the plain comparisons:
    // they never stop. max and min keep the receiver unless the argument is
    // strictly beyond it; clamp leaves a value inside [lo, hi] (or a
    // non-number) untouched.
    [[gnu::always_inline]] constexpr Fixed max(Fixed other) const { return other > *this ? other : *this; }
    [[gnu::always_inline]] constexpr Fixed min(Fixed other) const { return other < *this ? other : *this; }
    [[gnu::always_inline]] constexpr Fixed clamp(Fixed lo, Fixed hi) const {
        if (*this < lo) return lo;
        if (*this > hi) return hi;
        return *this;
    }

    [[gnu::always_inline]] bool is_finite() const { return std::isfinite(value_); }

    // Four decimals: the form of the panic messages.
    std::string display() const;
    // Six decimals: the form inside the vector and quaternion debug forms.
    std::string debug() const;

private:
    double value_ = 0.0;
};

}  // namespace game::sim
