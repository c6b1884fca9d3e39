#include "game/sim/num/sym3.hpp"

namespace game::sim {
namespace {

Fixed component(Vec3 v, int i) {
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

}  // namespace

Sym3 Sym3::rotated_diagonal(Quat q, Vec3 d) {
    const Fixed zero(0.0);
    const Fixed one(1.0);
    // The columns of R: the world axes turned by q with the general formula.
    const Vec3 c0 = q.rotate({one, zero, zero});
    const Vec3 c1 = q.rotate({zero, one, zero});
    const Vec3 c2 = q.rotate({zero, zero, one});
    const auto entry = [&](int i, int j) {
        return ((component(c0, i) * component(c0, j)) * d.x + (component(c1, i) * component(c1, j)) * d.y) +
               (component(c2, i) * component(c2, j)) * d.z;
    };
    return {entry(0, 0), entry(1, 1), entry(2, 2), entry(0, 1), entry(0, 2), entry(1, 2)};
}

}  // namespace game::sim
