#pragma once
// A symmetric 3×3 matrix (a body's world inverse inertia), stored as its
// diagonal xx, yy, zz and then its off-diagonal xy, xz, yz.

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/quat.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim {

struct Sym3 {
    Fixed xx;
    Fixed yy;
    Fixed zz;
    Fixed xy;
    Fixed xz;
    Fixed yz;

    friend constexpr bool operator==(Sym3 a, Sym3 b) = default;

    // Row i of the product is (M[i][x]·v.x + M[i][y]·v.y) + M[i][z]·v.z.
    [[gnu::always_inline]] constexpr Vec3 operator*(Vec3 v) const {
        return {
            (xx * v.x + xy * v.y) + xz * v.z,
            (xy * v.x + yy * v.y) + yz * v.z,
            (xz * v.x + yz * v.y) + zz * v.z,
        };
    }

    // R·diag(d)·Rᵀ with R the rotation of q: a body's principal inverse
    // inertia turned into world axes.
    static Sym3 rotated_diagonal(Quat q, Vec3 d);
};

}  // namespace game::sim
