#pragma once
// The car step's per-thread lists. A step fills and empties them every tick;
// nothing in them survives from one tick to the next but their capacity, so
// a warm thread steps cars without allocating. The solver's rows are kept
// here too, only so that no tick has to clear them.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "game/sim/bodies/contacts.hpp"
#include "game/sim/car/hull.hpp"
#include "game/sim/car/step/rows.hpp"
#include "game/sim/car/step/tangents.hpp"
#include "game/sim/collision/box.hpp"
#include "game/sim/collision/contact.hpp"
#include "game/sim/movers/mover.hpp"
#include "game/sim/solver/contact.hpp"

namespace game::sim::car::step {

// Tyre contacts whose normals agree, merged into one.
struct Cluster {
    std::uint64_t first = 0;  // index into `gathered`
    Vec3 sum;                 // depth-weighted sum of the normals
};

using ContactList = std::vector<solver::Contact>;

struct Scratch {
    std::vector<std::uint32_t> hull_candidates;
    std::array<std::vector<std::uint32_t>, 4> wheel_candidates;
    std::array<std::vector<std::uint32_t>, 4> link_candidates;
    // Per wheel and span: the wheel's link candidates that meet the span's box
    // and are not surely beyond its course.
    std::array<std::array<std::vector<std::uint32_t>, 5>, 4> span_candidates;
    // Where each trimmed span is expected to stay over the tick, with its
    // reach: a span found inside its box in a substep may take its own list.
    std::array<std::array<collision::Box, 5>, 4> span_boxes{};
    // And about where each is expected in the middle of the tick: a span
    // whose ends lie within `motion` of these, with a reach below `reach`,
    // meets none of the triangles its list leaves out for lying farther than
    // reach + motion from there. Written with the lists, in the tick that
    // reads them.
    struct SpanCourse {
        Vec3 a;
        Vec3 b;
        Fixed motion;
        Fixed reach;
    };
    std::array<std::array<SpanCourse, 5>, 4> span_courses{};
    std::vector<std::uint32_t> flat_candidates;
    // Per mover entry: the body's list, then wheels 0 to 3.
    std::vector<std::array<std::vector<std::uint32_t>, 5>> mover_candidates;
    std::vector<std::vector<std::uint32_t>> mover_link_candidates;
    std::vector<movers::MoverPose> mover_poses;
    // Per mover entry: the radius of a ball among the loose bodies, 0 for a mesh.
    std::vector<Fixed> entry_spheres;
    std::vector<bodies::MoverTouch> mover_touches;  // the track's movers as the bodies see them

    ContactList hull_contacts;
    ContactList previous_hull_contacts;
    ContactList link_contacts;
    ContactList previous_link_contacts;
    std::array<ContactList, 4> tyre_contacts;
    std::array<ContactList, 4> previous_tyre_contacts;

    std::vector<std::optional<HullContact>> hull_results;
    std::vector<collision::Contact> raw_contacts;
    std::vector<Gathered> gathered;
    std::vector<Cluster> clusters;

    TickRows rows;

    // The wheels' link mounts and what they were worked out from: the main
    // hull's faces and the wheels' hardpoints and rest lengths.
    struct Mounts {
        bool known = false;
        std::vector<Plane> faces;
        std::array<Vec3, 4> hardpoints{};
        std::array<Fixed, 4> rest_lengths{};
        std::array<std::array<Vec3, 6>, 4> mounts{};
    } mounts;
};

}  // namespace game::sim::car::step
