#pragma once
// The bodies' side of the car's kicks: a body swinging about a hinge to the
// track throws the car along its swing instead of merely blocking it.

#include <optional>

#include "game/sim/bodies/dynamics.hpp"

namespace game::sim::bodies {

// The velocity change that a spinning body gives the car through one of the
// car's contacts, or nothing when the contact is no such kick; a kicking
// body is listed once in the solver's `kicked`. The car step adds the change
// to all five of its bodies and passes the updated car velocity to the next
// contact.
std::optional<Vec3> spin_kick(Solver& s, const solver::Contact& contact, Vec3 car_position, Vec3 car_velocity,
                              Fixed contact_margin);

}  // namespace game::sim::bodies
