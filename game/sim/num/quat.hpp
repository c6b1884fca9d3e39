#pragma once
// An orientation: a unit quaternion, vector part (x, y, z) first and scalar
// part w last.

#include <string>

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim {

struct Quat {
    Fixed x;
    Fixed y;
    Fixed z;
    Fixed w;

    [[gnu::always_inline]] static constexpr Quat identity() {
        return {Fixed(0.0), Fixed(0.0), Fixed(0.0), Fixed(1.0)};
    }

    // The orientation whose rotation matrix has a, b and c as its columns
    // (the images of the world x, y and z axes), normalised: a degenerate
    // basis stops the program.
    static Quat from_basis(Vec3 a, Vec3 b, Vec3 c);

    friend constexpr bool operator==(Quat a, Quat b) = default;

    [[gnu::always_inline]] constexpr Vec3 vector() const { return {x, y, z}; }
    // The inverse turn of a unit quaternion.
    [[gnu::always_inline]] constexpr Quat conjugate() const { return {-x, -y, -z, w}; }

    // Hamilton product, this ⊗ b. Each vector component is the two scaled
    // vector parts first, then the cross-product terms one at a time:
    //   x = ((aw·bx + ax·bw) + ay·bz) − az·by   (y and z likewise, cyclic)
    //   w = ((aw·bw − ax·bx) − ay·by) − az·bz
    [[gnu::always_inline]] constexpr Quat operator*(Quat b) const {
        return {
            ((w * b.x + x * b.w) + y * b.z) - z * b.y,
            ((w * b.y + y * b.w) + z * b.x) - x * b.z,
            ((w * b.z + z * b.w) + x * b.y) - y * b.x,
            ((w * b.w - x * b.x) - y * b.y) - z * b.z,
        };
    }

    // Turns v: t = 2·(u × v) formed as the cross product added to itself,
    // then (u × t) + (w·t + v), component by component in that grouping.
    [[gnu::always_inline]] constexpr Vec3 rotate(Vec3 v) const {
        const Vec3 u = vector();
        const Vec3 c = u.cross(v);
        const Vec3 t = c + c;
        const Vec3 ut = u.cross(t);
        return {ut.x + (w * t.x + v.x), ut.y + (w * t.y + v.y), ut.z + (w * t.z + v.z)};
    }

    // The unit quaternion in the same direction. A length not above 2^-16
    // stops the program: an orientation has collapsed.
    Quat normalized() const;

    // Quat { x: 0.000000, y: 0.000000, z: 0.000000, w: 1.000000 }
    std::string debug() const;
    // The same with one field per line, indented by four spaces.
    std::string debug_pretty() const;
};

}  // namespace game::sim
