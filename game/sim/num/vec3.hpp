#pragma once
// A vector of three simulation numbers. Dot and cross products keep one
// grouping everywhere, so that every machine rounds them alike:
//   dot   = (a.x·b.x + a.y·b.y) + a.z·b.z
//   cross = (a.y·b.z − a.z·b.y, a.z·b.x − a.x·b.z, a.x·b.y − a.y·b.x)

#include <string>

#include "game/sim/num/fixed.hpp"

namespace game::sim {

struct Vec3 {
    Fixed x;
    Fixed y;
    Fixed z;

    // Three single-precision values widened exactly; a component that is not
    // finite stops the program.
    [[gnu::always_inline]] static Vec3 from_f32(float x, float y, float z) {
        return {Fixed::from_f32(x), Fixed::from_f32(y), Fixed::from_f32(z)};
    }

    [[gnu::always_inline]] friend constexpr Vec3 operator+(Vec3 a, Vec3 b) {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    [[gnu::always_inline]] friend constexpr Vec3 operator-(Vec3 a, Vec3 b) {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    [[gnu::always_inline]] friend constexpr Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
    [[gnu::always_inline]] friend constexpr Vec3 operator*(Vec3 a, Fixed s) {
        return {a.x * s, a.y * s, a.z * s};
    }
    [[gnu::always_inline]] friend constexpr Vec3 operator*(Fixed s, Vec3 a) { return a * s; }
    [[gnu::always_inline]] Vec3& operator+=(Vec3 b) { return *this = *this + b; }
    [[gnu::always_inline]] Vec3& operator-=(Vec3 b) { return *this = *this - b; }
    [[gnu::always_inline]] Vec3& operator*=(Fixed s) { return *this = *this * s; }
    friend constexpr bool operator==(Vec3 a, Vec3 b) = default;

    [[gnu::always_inline]] constexpr Fixed dot(Vec3 b) const { return (x * b.x + y * b.y) + z * b.z; }
    [[gnu::always_inline]] constexpr Vec3 cross(Vec3 b) const {
        return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
    }
    [[gnu::always_inline]] constexpr Fixed length_squared() const { return dot(*this); }
    [[gnu::always_inline]] Fixed length() const { return length_squared().sqrt(); }

    // The unit vector in the same direction, or zero for a vector no longer
    // than 2^-24 (too short to have a direction worth trusting).
    Vec3 normalized() const {
        const Fixed n = length();
        if (!(n > Fixed(5.960464477539063e-8))) return {};
        const Fixed inv = Fixed(1.0) / n;
        return *this * inv;
    }

    // Vec3 { x: 1.000000, y: 2.000000, z: 3.000000 }
    std::string debug() const;
    // The same with one field per line, indented by four spaces.
    std::string debug_pretty() const;
};

}  // namespace game::sim
