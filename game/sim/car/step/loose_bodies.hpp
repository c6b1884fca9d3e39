#pragma once
// Where the loose bodies' dynamics join the car step. Each hook does nothing
// in a tick without bodies near the car; the bodies' side of the shared
// solver fills them in.

#include "game/sim/car/step/tick.hpp"

namespace game::sim::car::step::loose_bodies {

// Movers placed, forces and joints of the bodies prepared for the substep.
void begin_substep(Tick& t);
// Contacts that touch a body's entry become contacts with that body.
void pair_up(Tick& t, ContactList& contacts);
// The bodies' rows and contacts inside one pass of the solver.
void iterate(Tick& t, bool biased);
void integrate(Tick& t);
void end_substep(Tick& t);

}  // namespace game::sim::car::step::loose_bodies
