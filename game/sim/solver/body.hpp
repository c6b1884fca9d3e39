#pragma once
// A rigid body as the solver sees it, and a spinning part outside the bodies
// (the driveline), both shared by the car step and the loose bodies' solver.

#include "game/sim/fixed.hpp"
#include "game/sim/quat.hpp"
#include "game/sim/sym3.hpp"
#include "game/sim/vec3.hpp"

namespace game::sim::solver {

struct Body {
    Quat orientation = Quat::identity();
    // World-space inverse inertia: Sym3::rotated_diagonal(orientation,
    // inv_inertia_local), remade whenever the orientation changes.
    Sym3 inv_inertia;
    Vec3 position;           // centre of mass, world
    Vec3 velocity;           // m/s
    Vec3 angular_velocity;   // rad/s
    Fixed inv_mass;          // 0 for an immovable body
    Vec3 inv_inertia_local;  // principal inverse inertia
};

struct Spinner {
    Fixed speed;
    Fixed inv_inertia;
};

}  // namespace game::sim::solver
