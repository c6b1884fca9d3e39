#include "game/sim/car/step/ski.hpp"

#include "game/sim/car/step/tangents.hpp"

namespace game::sim::car::step {

std::optional<solver::Contact> ski_on_water(const CarParams& params, std::size_t wheel,
                                            const solver::Body& hub, Vec3 a,
                                            const collision::CollisionWorld& world, Fixed speed_bound) {
    const Fixed zero(0.0);
    const Vec3 c = hub.position;
    const Fixed r = params.wheels.at(wheel).radius;
    const Vec3 p{c.x - r * zero, c.y - r, c.z - r * zero};
    if (world.water.empty()) return std::nullopt;
    Fixed h = zero;
    for (const WaterVolume& v : world.water) h = h.max(v.depth_at(p));
    if (!(h > zero)) return std::nullopt;
    const Vec3 hint{zero * a.y - a.z, zero * a.z - zero * a.x, a.x - zero * a.y};
    const Vec3 up{zero, Fixed(1.0), zero};
    const Tangents tg = tangents(up, hint);
    const Vec3 v = hub.velocity;
    const Fixed vt = (v.x * tg.t1.x + v.y * tg.t1.y) + v.z * tg.t1.z;
    const SkiParams& ski = params.ski;
    const Fixed k = ((ski.water_lift * Fixed(500.0)) * vt) * vt;
    if (!(k > zero)) return std::nullopt;
    const Fixed mk = params.wheels[wheel].unsprung_mass * k;
    const Fixed root = mk.sqrt();
    // Water over nothing (a bed further down than the ray reaches) carries no
    // ski: the wheel simply has no water contact.
    const auto bed =
        world.raycast({p.x + zero * h, p.y + h, p.z + zero * h}, {-zero, Fixed(-1.0), -zero}, Fixed(50.0));
    if (!bed) return std::nullopt;
    solver::Contact contact;
    contact.normal = up;
    contact.tangents = {tg.t1, tg.t2};
    contact.friction = {zero, ski.water_edge_grip};
    contact.anchor_a = p - c;
    contact.world_arm = true;
    contact.origin_a = p;
    contact.separation0 = -h.min(ski.water_draught);
    contact.separation = contact.separation0;
    contact.stiffness = k;
    contact.damping = ski.water_damping * (Fixed(2.0) * root);
    contact.slip_stiffness = {zero, ski.edge_stiffness};
    contact.reference_speed = vt;
    contact.sliding_grip = Fixed(1.0);
    contact.slide_full = Fixed(2.0);
    contact.max_friction = speed_bound;
    contact.max_impulse = Fixed(2147483648.0);
    contact.feature = 4294967294u;
    contact.linear_first_tangent = true;
    contact.surface = bed->surface;
    return contact;
}

}  // namespace game::sim::car::step
