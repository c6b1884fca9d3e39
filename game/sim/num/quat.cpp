#include "game/sim/num/quat.hpp"

#include "common/panic.hpp"

namespace game::sim {

Quat Quat::normalized() const {
    const Fixed n2 = ((x * x + y * y) + z * z) + w * w;
    const Fixed n = n2.sqrt();
    if (!(n > Fixed(1.52587890625e-5))) common::panic("quaternion collapsed to zero: " + debug());
    const Fixed inv = Fixed(1.0) / n;
    return {x * inv, y * inv, z * inv, w * inv};
}

Quat Quat::from_basis(Vec3 a, Vec3 b, Vec3 c) {
    const Fixed one(1.0);
    const Fixed quarter(0.25);
    const Fixed trace = (a.x + b.y) + c.z;
    Quat q;
    if (trace > Fixed(0.0)) {
        const Fixed root = (trace + one).sqrt();
        const Fixed s = root + root;
        q = {(b.z - c.y) / s, (c.x - a.z) / s, (a.y - b.x) / s, s * quarter};
    } else if (a.x > b.y && a.x > c.z) {
        const Fixed root = (((a.x + one) - b.y) - c.z).sqrt();
        const Fixed s = root + root;
        q = {quarter * s, (b.x + a.y) / s, (a.z + c.x) / s, (b.z - c.y) / s};
    } else if (b.y > c.z) {
        const Fixed root = (((b.y + one) - a.x) - c.z).sqrt();
        const Fixed s = root + root;
        q = {(b.x + a.y) / s, quarter * s, (b.z + c.y) / s, (c.x - a.z) / s};
    } else {
        const Fixed root = (((c.z + one) - a.x) - b.y).sqrt();
        const Fixed s = root + root;
        q = {(a.z + c.x) / s, (c.y + b.z) / s, quarter * s, (a.y - b.x) / s};
    }
    return q.normalized();
}

std::string Quat::debug() const {
    return "Quat { x: " + x.debug() + ", y: " + y.debug() + ", z: " + z.debug() + ", w: " + w.debug() + " }";
}

std::string Quat::debug_pretty() const {
    return "Quat {\n    x: " + x.debug() + ",\n    y: " + y.debug() + ",\n    z: " + z.debug() +
           ",\n    w: " + w.debug() + ",\n}";
}

}  // namespace game::sim
