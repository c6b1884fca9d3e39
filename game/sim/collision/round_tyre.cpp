#include "game/sim/collision/round_tyre.hpp"

namespace game::sim::collision {

Fixed RoundTyre::core_distance_key(Vec3 point) const {
    const Fixed zero(0.0);
    const Vec3 d = point - center;
    const Fixed h = d.dot(axis);
    const Vec3 q = d - axis * h;
    const Fixed e = q.dot(q).sqrt() - radius;  // beyond the rim
    const Fixed g = h.abs() - half_width;      // beyond the side
    if (e > zero || g > zero) {
        const Fixed eo = e.max(zero);
        const Fixed go = g.max(zero);
        return eo * eo + go * go;
    }
    const Fixed inside = e.max(g);
    return -(inside * inside);
}

std::pair<Fixed, Vec3> RoundTyre::core_distance(Vec3 point) const {
    const Vec3 d = point - center;
    Fixed h = d.dot(axis);
    Vec3 u = d - axis * h;
    const Fixed rho = u.dot(u).sqrt();
    if (h.abs() <= half_width && rho <= radius) {
        return {-(half_width - h.abs()).min(radius - rho), point};
    }
    if (rho > radius) u = u * (radius / rho);
    h = h.clamp(-half_width, half_width);
    const Vec3 nearest = (center + axis * h) + u;
    return {(point - nearest).length(), nearest};
}

}  // namespace game::sim::collision
