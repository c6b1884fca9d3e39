#pragma once
// A rigid body as the solver sees it, and a spinning part outside the bodies
// (the driveline), both shared by the car step and the loose bodies' solver.

#include "game/sim/num/fixed.hpp"
#include "game/sim/num/quat.hpp"
#include "game/sim/num/sym3.hpp"
#include "game/sim/num/vec3.hpp"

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

// Moves a body through one substep of length `h`: position along its
// velocity, orientation by its spin (q += h/2 (0, w) q, then normalised), and
// its world inverse inertia remade. `half_h` is h / 2 as the caller holds it.
inline void integrate(Body& b, Fixed h, Fixed half_h) {
    b.position = b.position + b.velocity * h;
    const Quat spin{b.angular_velocity.x, b.angular_velocity.y, b.angular_velocity.z, Fixed(0.0)};
    const Quat dq = spin * b.orientation;
    const Quat q{b.orientation.x + half_h * dq.x, b.orientation.y + half_h * dq.y,
                 b.orientation.z + half_h * dq.z, b.orientation.w + half_h * dq.w};
    b.orientation = q.normalized();
    b.inv_inertia = Sym3::rotated_diagonal(b.orientation, b.inv_inertia_local);
}

struct Spinner {
    Fixed speed;
    Fixed inv_inertia;
};

}  // namespace game::sim::solver
