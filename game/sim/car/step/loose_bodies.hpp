#pragma once
// Where the loose bodies' dynamics join the car step. Each hook does nothing
// in a tick without bodies near the car.

#include "game/sim/car/step/tick.hpp"

namespace game::sim::car::step::loose_bodies {

// Once per tick: which mover entries are balls among the bodies, and how big.
void mark_spheres(Tick& t);
// The bodies' entries posed from their solver bodies, then the bodies' forces,
// contacts and joint rows prepared for the substep.
void begin_substep(Tick& t);
// Contacts that touch a body's entry become contacts with that body.
void pair_up(Tick& t, ContactList& contacts);
// Bodies swinging about a hinge to the track throw the car along their swing.
void spin_kicks(Tick& t);
// The bodies' rows and contacts inside one pass of the solver, with the
// car's contacts with bodies solved among them and, in the relaxing pass,
// their bounces.
void iterate(Tick& t, bool biased);
void integrate(Tick& t);
void end_substep(Tick& t);

}  // namespace game::sim::car::step::loose_bodies
