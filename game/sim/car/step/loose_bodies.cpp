#include "game/sim/car/step/loose_bodies.hpp"

#include <fmt/format.h>

#include "common/panic.hpp"
#include "game/sim/bodies/kicks.hpp"
#include "game/sim/bodies/substep.hpp"

namespace game::sim::car::step {

std::span<solver::Body> Tick::other_bodies() const {
    if (dynamics == nullptr) return {};
    return dynamics->solver.bodies;
}

namespace loose_bodies {

namespace {

// Applies `f(own body, contact)` to every car contact whose other side is a
// loose body: hull, link, then the tyres of wheels 0 to 3.
template <class F>
void each_body_contact(Tick& t, F&& f) {
    Scratch& sc = t.scratch;
    for (solver::Contact& c : sc.hull_contacts) {
        if (c.other) f(t.bodies[0], c);
    }
    for (solver::Contact& c : sc.link_contacts) {
        if (c.other) f(t.bodies[0], c);
    }
    for (std::size_t w = 0; w < 4; ++w) {
        for (solver::Contact& c : sc.tyre_contacts[w]) {
            if (c.other) f(t.bodies[w + 1], c);
        }
    }
}

template <class F>
void each_contact(Tick& t, F&& f) {
    Scratch& sc = t.scratch;
    for (const solver::Contact& c : sc.hull_contacts) f(c);
    for (const solver::Contact& c : sc.link_contacts) f(c);
    for (const ContactList& list : sc.tyre_contacts) {
        for (const solver::Contact& c : list) f(c);
    }
}

}  // namespace

void mark_spheres(Tick& t) {
    Scratch& sc = t.scratch;
    sc.entry_spheres.assign(t.world.movers.size(), Fixed(0.0));
    if (t.dynamics == nullptr) return;
    const bodies::Solver& s = t.dynamics->solver;
    for (std::size_t k = 0; k < s.mover_slots.size(); ++k) {
        const std::size_t entry = std::size_t{s.pose_base} + k;
        if (entry >= sc.entry_spheres.size()) break;
        const bodies::BodySpec& spec = t.dynamics->pieces.bodies.at(s.slots.at(s.mover_slots[k]).body);
        if (spec.shape == bodies::BodyShape::Sphere) sc.entry_spheres[entry] = spec.polytope.radius;
    }
}

void begin_substep(Tick& t) {
    if (t.dynamics == nullptr) return;
    bodies::Dynamics& d = *t.dynamics;
    Scratch& sc = t.scratch;
    bodies::pose_body_movers(d.solver, std::span<movers::MoverPose>(sc.mover_poses));
    sc.mover_touches.clear();
    const std::size_t track_movers = std::min<std::size_t>(d.solver.pose_base, sc.mover_poses.size());
    for (std::size_t i = 0; i < track_movers; ++i) {
        const movers::Mover& m = t.world.movers[i];
        const movers::MoverPose& pose = sc.mover_poses[i];
        bodies::MoverTouch touch;
        touch.world = m.world.get();
        touch.bounding_radius = m.radius;
        if (const auto* holder = std::get_if<movers::Holder>(&m.motion)) {
            touch.holder = true;
            touch.open = t.world.tick >= holder->delay + holder->open_ticks;
        }
        touch.orientation = pose.orientation;
        touch.position = pose.position;
        touch.velocity = pose.velocity;
        touch.angular_velocity = pose.angular_velocity;
        sc.mover_touches.push_back(touch);
    }
    bodies::begin_substep(d, sc.mover_touches);
}

void pair_up(Tick& t, ContactList& contacts) {
    if (t.dynamics != nullptr) bodies::pair_up(*t.dynamics, contacts);
}

void spin_kicks(Tick& t) {
    if (t.dynamics == nullptr || t.dynamics->solver.spinning.empty()) return;
    bodies::Solver& s = t.dynamics->solver;
    const Fixed margin = t.params.body_solver.contact_margin;
    each_contact(t, [&](const solver::Contact& c) {
        const solver::Body& car = t.bodies[0];
        const std::optional<Vec3> change = bodies::spin_kick(s, c, car.position, car.velocity, margin);
        if (!change) return;
        for (solver::Body& b : t.bodies) b.velocity = b.velocity + *change;
    });
}

void iterate(Tick& t, bool biased) {
    if (t.dynamics == nullptr) return;
    bodies::Dynamics& d = *t.dynamics;
    const Fixed push = t.params.body_solver.contact_max_push;
    const std::span<solver::Body> others = d.solver.bodies;
    bodies::body_iterations(d, biased, [&] {
        each_body_contact(t,
                          [&](solver::Body& own, solver::Contact& c) { c.solve(own, others, biased, push); });
    });
    if (!biased && d.solver.car_touched) {
        each_body_contact(t, [&](solver::Body& own, solver::Contact& c) {
            if (c.stiffness > Fixed(0.0) || !c.restitution || !(c.restitution->target > Fixed(0.0))) return;
            c.bounce(own, others, c.restitution->target);
        });
    }
    bodies::solve_own_contacts(d.solver, biased, push);
}

void integrate(Tick& t) {
    if (t.dynamics != nullptr) bodies::integrate(*t.dynamics);
}

void end_substep(Tick& t) {
    if (t.dynamics != nullptr) bodies::end_substep(*t.dynamics);
}

}  // namespace loose_bodies

}  // namespace game::sim::car::step
