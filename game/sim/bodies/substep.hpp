#pragma once
// What the car step calls on the loose bodies in every substep, and the
// bodies' part of its solver passes.

#include <cstdint>
#include <span>

#include "common/panic.hpp"
#include "game/sim/bodies/contacts.hpp"
#include "game/sim/bodies/dynamics.hpp"

namespace game::sim::bodies {

// Poses the bodies' own entries among the car's movers from their solver
// bodies, replacing the fixed poses the car step computed for them: entry k
// of `mover_slots` is pose `pose_base` + k.
template <class Pose>
void pose_body_movers(const Solver& s, std::span<Pose> poses) {
    for (std::size_t k = 0; k < s.mover_slots.size(); ++k) {
        const solver::Body& b = s.bodies.at(s.mover_slots[k]);
        const std::size_t index = std::size_t{s.pose_base} + k;
        if (index >= poses.size()) common::panic("a body near the car has no pose among the movers");
        Pose& p = poses[index];
        p.orientation = b.orientation;
        p.position = b.position;
        p.velocity = b.velocity;
        p.angular_velocity = b.angular_velocity;
    }
}

// Prepares the bodies for the substep's solve: the car's touch flag
// cleared, shapes placed, forces applied, contacts gathered and joint rows
// built. The bodies' own entries among the car's movers are posed by the
// caller from `solver.bodies`.
void begin_substep(Dynamics& d, std::span<const MoverTouch> movers);

// The car's contacts with a body's entry among the movers become contacts
// with that body; the body is listed as touched when the contact is within
// the contact margin and, for a body among the solver's `sensors`, when it
// touches the face that the body swings into.
void pair_up(Dynamics& d, std::span<solver::Contact> car_contacts);

// Moves and turns the active bodies by their velocities over one substep.
void integrate(Dynamics& d);

// The bounces the contacts asked for, then the joints' solved rows and
// impulses kept for the next substep and their loads summed.
void end_substep(Dynamics& d);

// One solve of every joint row group, in order or in reverse, with the
// biased or the relaxing softness.
void solve_joint_rows(Solver& s, bool biased, bool reversed);

// One solve of the contacts of every body that owns contact lists (the
// leading `active_count` slots), in slot order.
void solve_own_contacts(Solver& s, bool biased, Fixed max_push);

// One solve of the contacts of one slot.
void solve_slot_contacts(Solver& s, std::uint32_t slot, bool biased, Fixed max_push);

// One solve of the contacts of the balls among the bodies near the car.
void solve_near_balls(Dynamics& d, bool biased);

// The bodies' iterations inside one pass of the car's solver: the joint
// rows, in order and in reverse on alternate iterations, and, while the car
// touches bodies, the car's contacts with bodies (`car_contacts` solves them
// once, with the push-out speed `contact_max_push`) and the near balls'
// contacts from the second iteration on.
template <class CarContacts>
void body_iterations(Dynamics& d, bool biased, CarContacts&& car_contacts) {
    const bool touching = d.solver.car_touched;
    const int base = biased ? 8 : 2;
    const int count = touching ? 12 : base;
    for (int i = 0; i < count; ++i) {
        if (i < base) solve_joint_rows(d.solver, biased, i % 2 == 1);
        if (i < 1 || !touching) continue;
        car_contacts();
        solve_near_balls(d, biased);
    }
}

}  // namespace game::sim::bodies
