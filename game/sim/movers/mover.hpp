#pragma once
// A mover: a moving part of a track (a spinning blade, a swinging gate, a
// stamping press, a rolling drum, a holder that lets a loose piece go). Its
// pose is a pure function of the tick and substep, the same on every machine
// and with no stored state, so a replay can be stepped from any tick.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "game/sim/collision/box.hpp"
#include "game/sim/movers/profile.hpp"
#include "game/sim/num/fixed.hpp"
#include "game/sim/num/quat.hpp"
#include "game/sim/num/vec3.hpp"

namespace game::sim::collision {
struct CollisionWorld;
}

namespace game::sim::movers {

struct MoverPose {
    Quat orientation = Quat::identity();
    Vec3 position;  // of the pivot
    Vec3 velocity;
    Vec3 angular_velocity;

    friend bool operator==(const MoverPose&, const MoverPose&) = default;
};

// Turns about the axis, one full turn per cycle.
struct Spin {
    friend bool operator==(const Spin&, const Spin&) = default;
};
// Slides back and forth along the axis, `travel` end to end, sinusoidally.
struct Shuttle {
    Fixed travel;  // m
    friend bool operator==(const Shuttle&, const Shuttle&) = default;
};
// Turns back and forth about the axis, `sweep` end to end, sinusoidally.
struct Swing {
    Fixed sweep;  // rad
    friend bool operator==(const Swing&, const Swing&) = default;
};
// Turns about the axis following the profile (radians).
struct Snap {
    Profile profile;
    friend bool operator==(const Snap&, const Snap&) = default;
};
// Slides along the axis following the profile (metres).
struct Stamp {
    Profile profile;
    friend bool operator==(const Stamp&, const Stamp&) = default;
};
// Follows the profile, sliding or turning.
struct Cam {
    Profile profile;
    bool slide = false;
    friend bool operator==(const Cam&, const Cam&) = default;
};
// Slides `travel` along the axis over each cycle at a steady speed, then
// starts again from the pivot.
struct Stream {
    Fixed travel;  // m
    friend bool operator==(const Stream&, const Stream&) = default;
};
// Rolls back and forth along the axis, `travel` end to end, turning about the
// level direction across it as a drum of `roll_radius` would.
struct Roll {
    Fixed travel;       // m
    Fixed roll_radius;  // m
    friend bool operator==(const Roll&, const Roll&) = default;
};
// Stays shut until tick `delay`, then slams open by `open` over `open_ticks`
// and stays open.
struct Holder {
    Fixed open;  // m when sliding, rad when turning
    std::uint64_t delay = 0;
    std::uint32_t open_ticks = 0;
    bool slide = false;
    friend bool operator==(const Holder&, const Holder&) = default;
};
// One fixed pose: a loose body near the car, entered among the movers of a
// substep. Never read from a map.
struct Carried {
    MoverPose pose;
    Fixed top_speed;  // m/s
    friend bool operator==(const Carried&, const Carried&) = default;
};

using Motion = std::variant<Spin, Shuttle, Swing, Snap, Stamp, Cam, Stream, Roll, Holder, Carried>;

// "spin", "shuttle", "swing", "snap", "stamp", "cam", "stream", "roll",
// "holder", "carried".
std::string_view kind_word(const Motion& motion);

struct Mover {
    std::shared_ptr<const std::string> name;  // the node's name
    Motion motion;
    // Its own triangles relative to the pivot; only the bounds are read here.
    std::shared_ptr<const collision::CollisionWorld> world;
    Vec3 pivot;                // world position of the point it turns about
    Vec3 axis;                 // unit
    std::uint64_t period = 1;  // ticks per cycle, at least 1
    std::uint64_t phase = 0;   // substeps, below 4 × period
    Fixed radius;              // largest distance of its triangles from the pivot

    // The pose at substep 0 to 3 of a tick.
    MoverPose pose(std::uint64_t tick, std::uint32_t substep) const;
    // Turned by `angle` about the axis through the pivot, turning at `rate` rad/s.
    MoverPose turned(Fixed angle, Fixed rate) const;
    // A box that holds the mover at every instant.
    collision::Box world_bounds() const;
    // An upper bound of the speed of any point of its surface, m/s.
    Fixed top_surface_speed() const;
};

}  // namespace game::sim::movers
