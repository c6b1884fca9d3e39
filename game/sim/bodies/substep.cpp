#include "game/sim/bodies/substep.hpp"

#include <algorithm>
#include <variant>

#include "common/panic.hpp"
#include "game/sim/bodies/forces.hpp"
#include "game/sim/bodies/joints.hpp"

namespace game::sim::bodies {

namespace {

const Fixed half_substep{0.000625};  // s

// J·v of a body row: spinning parts have no place among loose bodies.
Fixed row_velocity(const solver::Row& row, std::span<const solver::Body> bodies) {
    Fixed v(0.0);
    for (std::uint64_t i = 0; i < row.n && i < solver::max_row_terms; ++i) {
        const solver::Term& t = row.terms[i];
        if (t.kind == solver::Term::Kind::lin) v = v + t.vector.dot(bodies[t.index].velocity);
        if (t.kind == solver::Term::Kind::ang) v = v + t.vector.dot(bodies[t.index].angular_velocity);
    }
    return v;
}

void solve_row(solver::Row& row, std::span<solver::Body> bodies, bool biased) {
    const Fixed next = row.solved_impulse(row_velocity(row, bodies), biased, substep_length);
    const Fixed change = next - row.impulse;
    row.impulse = next;
    row.apply(bodies, {}, change);
}

// A joint's load this substep: the size of the impulses of its point rows.
Fixed load_of(const JointSpecKind& kind, const ActiveJoint& joint) {
    const auto impulse = [&](std::size_t i) { return joint.rows[i] ? joint.rows[i]->impulse : Fixed(0.0); };
    if (std::holds_alternative<RopeSpec>(kind)) return impulse(0).abs();
    if (std::holds_alternative<SliderSpec>(kind)) {
        return (impulse(0) * impulse(0) + impulse(1) * impulse(1)).sqrt();
    }
    return ((impulse(0) * impulse(0) + impulse(1) * impulse(1)) + impulse(2) * impulse(2)).sqrt();
}

// A car contact with a thruster's bat counts as a touch only on the face
// that the bat swings into; any contact counts for a body without a sensor.
// The contact is already paired: `anchor_b` is its point on the body.
bool counts_as_touch(const Solver& s, std::uint64_t body_index, const solver::Body& body,
                     const solver::Contact& c) {
    const auto sensor = std::find_if(s.sensors.begin(), s.sensors.end(),
                                     [&](const Sensor& e) { return e.body == body_index; });
    if (sensor == s.sensors.end()) return true;
    const Vec3 normal = body.orientation.conjugate().rotate(c.normal);  // from the bat towards the car
    return normal.dot(sensor->turn.cross(c.anchor_b - sensor->pivot)) > Fixed(0.0);
}

}  // namespace

void begin_substep(Dynamics& d, std::span<const MoverTouch> movers) {
    Solver& s = d.solver;
    s.car_touched = false;
    if (s.active_count > s.slots.size() || s.active_count > s.bodies.size()) common::panic("mid > len");
    for (std::uint32_t j = 0; j < s.active_count; ++j) {
        Slot& slot = s.slots[j];
        const BodySpec& spec = d.pieces.bodies.at(slot.body);
        const solver::Body& b = s.bodies[j];
        if (spec.shape != BodyShape::Sphere) slot.placed.place(spec.polytope, b.position, b.orientation);
        if (slot.active()) gravity_and_rolling(d, j);
    }
    apply_pushes(d);
    apply_zones_wind_and_water(d);
    gather_contacts(d, movers);
    build_joint_rows(d.pieces, s);
}

void pair_up(Dynamics& d, std::span<solver::Contact> car_contacts) {
    Solver& s = d.solver;
    if (s.mover_slots.empty() || car_contacts.empty()) return;
    const std::uint64_t first = s.pose_base;
    const std::uint64_t last = first + s.mover_slots.size();
    for (solver::Contact& c : car_contacts) {
        const std::uint64_t pose = c.feature >> 24;
        if (!(pose > first && pose <= last)) continue;
        const std::uint32_t slot = s.mover_slots[pose - first - 1];
        const std::uint64_t body_index = s.slots.at(slot).body;
        const solver::Body& body = s.bodies.at(slot);
        c.other = slot;
        c.origin_b = c.origin_a - c.normal * c.separation0;
        c.anchor_b = body.orientation.conjugate().rotate(c.origin_b - body.position);
        if (c.separation0 <= d.params.body_solver.contact_margin &&
            std::find(s.touched_bodies.begin(), s.touched_bodies.end(), body_index) ==
                s.touched_bodies.end() &&
            counts_as_touch(s, body_index, body, c)) {
            s.touched_bodies.push_back(body_index);
        }
        c.arm_b = {};
        c.surface_velocity = {};
        const BodySpec& spec = d.pieces.bodies.at(body_index);
        if (spec.shape == BodyShape::Sphere) {
            const Fixed restitution =
                d.params.materials.at(static_cast<std::size_t>(spec.material)).restitution;
            c.restitution = solver::Restitution{restitution, d.params.body_solver.bounce_from, Fixed(0.0)};
        }
        s.car_touched = true;
    }
}

void integrate(Dynamics& d) {
    Solver& s = d.solver;
    for (std::uint32_t j = 0; j < s.active_count; ++j) {
        if (!s.slots.at(j).active()) continue;
        solver::integrate(s.bodies.at(j), substep_length, half_substep);
    }
}

void end_substep(Dynamics& d) {
    Solver& s = d.solver;
    for (std::uint32_t j = 0; j < s.active_count; ++j) {
        Slot& slot = s.slots.at(j);
        solver::Body body = s.bodies.at(j);
        const std::size_t n = std::min(slot.contacts.size(), slot.bounces.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (slot.bounces[i] > Fixed(0.0)) slot.contacts[i].bounce(body, s.bodies, slot.bounces[i]);
        }
        s.bodies[j] = body;
    }
    const std::size_t joints = std::min(s.joints.size(), s.packed.size());
    for (std::size_t k = 0; k < joints; ++k) {
        ActiveJoint& joint = s.joints[k];
        const PackedRows& packed = s.packed[k];
        for (std::uint32_t i = 0; i < packed.count; ++i) {
            const std::size_t flat = std::size_t{packed.first} + i;
            joint.rows.at(s.row_slots.at(flat)) = s.rows.at(flat);
        }
        joint.load = joint.load + load_of(d.pieces.joints.at(joint.joint).kind, joint);
        const std::uint32_t count = std::min<std::uint32_t>(joint.row_count, max_joint_rows);
        for (std::uint32_t i = 0; i < count; ++i) {
            joint.impulses[i] = joint.rows[i] ? joint.rows[i]->impulse : Fixed(0.0);
        }
    }
}

void solve_joint_rows(Solver& s, bool biased, bool reversed) {
    const std::size_t groups = s.packed.size();
    for (std::size_t g = 0; g < groups; ++g) {
        const PackedRows& p = s.packed[reversed ? groups - 1 - g : g];
        for (std::uint32_t i = 0; i < p.count; ++i)
            solve_row(s.rows.at(std::size_t{p.first} + i), s.bodies, biased);
    }
}

void solve_slot_contacts(Solver& s, std::uint32_t slot, bool biased, Fixed max_push) {
    solver::Body body = s.bodies.at(slot);
    for (solver::Contact& c : s.slots.at(slot).contacts) c.solve(body, s.bodies, biased, max_push);
    s.bodies[slot] = body;
}

void solve_near_balls(Dynamics& d, bool biased) {
    Solver& s = d.solver;
    for (const std::uint32_t slot : s.mover_slots) {
        if (d.pieces.bodies.at(s.slots.at(slot).body).shape != BodyShape::Sphere) continue;
        solve_slot_contacts(s, slot, biased, d.params.body_solver.contact_max_push);
    }
}

void solve_own_contacts(Solver& s, bool biased, Fixed max_push) {
    for (std::uint32_t j = 0; j < s.active_count; ++j) solve_slot_contacts(s, j, biased, max_push);
}

}  // namespace game::sim::bodies
