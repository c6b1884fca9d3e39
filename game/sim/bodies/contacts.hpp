#pragma once
// Every contact of the loose bodies in one substep: against the triangles of
// the track's moving parts, against the static track near each body, and
// between bodies. Each becomes a solver contact in its body's slot, with its
// friction, its bounce, the impulses it carries over from the last substep,
// and its rows prepared.

#include <cstdint>
#include <span>

#include "game/sim/bodies/dynamics.hpp"
#include "game/sim/collision/world.hpp"

namespace game::sim::bodies {

// A moving part of the track as a body's contacts see it in one substep.
struct MoverTouch {
    const collision::CollisionWorld* world = nullptr;  // in the mover's own frame
    Fixed bounding_radius;                             // m
    bool holder = false;                               // holds a piece until it opens
    bool open = false;                                 // a holder whose opening is over
    Quat orientation = Quat::identity();
    Vec3 position;
    Vec3 velocity;
    Vec3 angular_velocity;
};

// The softness of every body contact: a 30 Hz spring with damping ratio 10.
inline constexpr solver::Softness contact_softness{Fixed(9.315037757567804), Fixed(0.8266268406948206),
                                                   Fixed(0.17337315930517935)};

// Gathers and prepares the contacts of every slot. `movers` are the track's
// moving parts in pose order (only the track movers, not the bodies').
void gather_contacts(Dynamics& d, std::span<const MoverTouch> movers);

}  // namespace game::sim::bodies
