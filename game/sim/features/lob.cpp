#include "game/sim/features/lob.hpp"

#include "game/sim/num/dmath.hpp"

namespace game::sim::features {

Vec3 along_arc(Vec3 start, Vec3 velocity, Fixed rate, Fixed time) {
    const Fixed turned = rate * time;  // rad
    Fixed g = time;
    Fixed h = turned * time * Fixed(0.5);
    // Below a millionth of a radian per second the arc is a straight line
    // to well within a millimetre, and dividing by the rate would not be.
    if (rate.abs() > Fixed(1e-6)) {
        const dmath::SinCos sc = dmath::sin_cos(turned);
        g = sc.sin / rate;
        h = (Fixed(1.0) - sc.cos) / rate;
    }
    return {
        start.x + g * velocity.x + h * velocity.z,
        start.y + time * velocity.y,
        start.z + g * velocity.z - h * velocity.x,
    };
}

std::optional<Lob> Lob::least(Vec3 from, Vec3 to, Fixed top_speed, Fixed factor) {
    const Fixed dx = to.x - from.x;
    const Fixed dz = to.z - from.z;
    const Fixed o = (dx * dx + dz * dz).sqrt();  // m, horizontal
    if (o < Fixed(1.0)) return std::nullopt;
    const Fixed dy = to.y - from.y;
    // The least launch speed that reaches the target, with some to spare.
    const Fixed v = factor * (((o * o + dy * dy).sqrt() + dy) * gravity).sqrt();
    if (v > top_speed) return std::nullopt;
    const Fixed v2 = v * v;
    const Fixed disc = v2 * v2 - gravity * (gravity * (o * o) + Fixed(2.0) * dy * v2);
    if (disc < Fixed(0.0)) return std::nullopt;
    const Fixed tan = (v2 - disc.sqrt()) / (gravity * o);  // the flatter of the two throws
    const Fixed c = Fixed(1.0) / (Fixed(1.0) + tan * tan).sqrt();
    return Lob{
        .direction = {c * dx / o, c * tan, c * dz / o},
        .time = o / (v * c),
        .speed = v,
    };
}

}  // namespace game::sim::features
