// Kicks: loose bodies swinging about a hinge and bumper zones on the walls
// throw the car instead of merely blocking it. A kick is one change of
// velocity given to all five bodies, so the car moves as a whole and no
// joint is strained.

#include "game/sim/car/step/loose_bodies.hpp"
#include "game/sim/car/step/tick.hpp"

namespace game::sim::car::step {

namespace {

void bumper(Tick& t, const solver::Contact& c) {
    if (c.other || (c.feature >> 24) != 0) return;
    if (c.normal.y.abs() > Fixed(0.5)) return;
    const Vec3 v = t.bodies[0].velocity;
    const Fixed vn0 = c.normal.dot(v);
    const Fixed allowed = vn0 < Fixed(0.0) ? -vn0 * substep_length : Fixed(0.0);
    if (c.separation0 > allowed) return;
    const Vec3 flat{c.normal.x, Fixed(0.0), c.normal.z};
    const Vec3 nh = flat.normalized();
    const Fixed vn = v.dot(nh);
    const SurfaceZone* zone = nullptr;
    for (const SurfaceZone& z : t.world.world.surface_zones) {
        if (z.kind != SurfaceZone::Kind::Bumper) continue;
        const Vec3 d = c.origin_a - z.box.center;
        if (d.dot(z.box.axis0).abs() <= z.box.half0 && d.dot(z.box.axis1).abs() <= z.box.half1 &&
            d.dot(z.box.axis2).abs() <= z.box.half2) {
            zone = &z;
            break;
        }
    }
    if (zone == nullptr) return;
    const SurfaceMotionParams& sm = t.params.surface_motion;
    const Fixed target = sm.bumper_restitution * (-vn).max(Fixed(0.0)) + sm.bumper_kick;
    if (target <= vn) return;
    const Fixed thrown = target - vn;
    for (solver::Body& b : t.bodies) b.velocity = b.velocity + nh * thrown;
    std::optional<BumperHit>& hit = t.state.impact.bumper;
    if (!hit || hit->thrown < thrown) hit = BumperHit{c.origin_a, nh, (-vn).max(Fixed(0.0)), thrown};
}

}  // namespace

void kick(Tick& t) {
    loose_bodies::spin_kicks(t);
    if (t.world.world.surface_zones.empty()) return;
    Scratch& sc = t.scratch;
    for (const solver::Contact& c : sc.hull_contacts) bumper(t, c);
    for (const solver::Contact& c : sc.link_contacts) bumper(t, c);
    for (const ContactList& list : sc.tyre_contacts) {
        for (const solver::Contact& c : list) bumper(t, c);
    }
}

}  // namespace game::sim::car::step
