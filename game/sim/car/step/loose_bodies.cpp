#include "game/sim/car/step/loose_bodies.hpp"

#include "common/panic.hpp"

namespace game::sim::car::step::loose_bodies {

namespace {

// The bodies' side of the solver is not part of the game yet: a caller that
// hands bodies to the car step is broken.
void without_bodies(const Tick& t) {
    if (t.has_bodies()) common::panic("loose bodies were handed to a car step that cannot solve them");
}

}  // namespace

void begin_substep(Tick& t) {
    without_bodies(t);
}

void pair_up(Tick& t, ContactList&) {
    without_bodies(t);
}

void iterate(Tick& t, bool) {
    without_bodies(t);
}

void integrate(Tick& t) {
    without_bodies(t);
}

void end_substep(Tick& t) {
    without_bodies(t);
}

}  // namespace game::sim::car::step::loose_bodies
