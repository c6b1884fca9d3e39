#include "game/track/obb.hpp"

#include <array>

namespace game::track {

using sim::Fixed;
using sim::Vec3;

bool Obb::contains(Vec3 p) const {
    const Vec3 d = p - center;
    const std::array<Vec3, 3> axes{axis0, axis1, axis2};
    const std::array<Fixed, 3> halves{half0, half1, half2};
    for (int i = 0; i < 3; ++i)
        if (axes[i].dot(d).abs() > halves[i]) return false;
    return true;
}

std::optional<Fixed> Obb::segment_entry(Vec3 from, Vec3 to) const {
    // Below this the segment runs along the slab and sets no limit of its own.
    const Fixed parallel(9.5367431640625e-7);  // 2^-20
    const std::array<Vec3, 3> axes{axis0, axis1, axis2};
    const std::array<Fixed, 3> halves{half0, half1, half2};
    const Vec3 a = from - center;
    const Vec3 b = to - center;
    std::array<Fixed, 3> pa;
    std::array<Fixed, 3> pb;
    for (int i = 0; i < 3; ++i) {
        pa[i] = axes[i].dot(a);
        pb[i] = axes[i].dot(b);
    }

    Fixed t_min(0.0);
    Fixed t_max(1.0);
    for (int i = 0; i < 3; ++i) {
        const Fixed e = halves[i];
        const Fixed d = pb[i] - pa[i];
        if ((pa[i] > e && pb[i] > e) || (pa[i] < -e && pb[i] < -e)) return std::nullopt;
        if (d.abs() < parallel) {
            if (pa[i].abs() > e) return std::nullopt;
            continue;
        }
        // |d| ≥ 2^-20 here, so neither division can meet a zero.
        const Fixed t1 = (e - pa[i]) / d;
        const Fixed t2 = (-e - pa[i]) / d;
        const Fixed near = t2 <= t1 ? t2 : t1;
        const Fixed far = t2 <= t1 ? t1 : t2;
        if (far <= t_max) t_max = far;
        if (near >= t_min) t_min = near;
        if (t_min > t_max) return std::nullopt;
    }
    return t_min;
}

}  // namespace game::track
